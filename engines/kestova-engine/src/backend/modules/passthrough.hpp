// Stand-in for a module kind whose DSP is not built yet: leaves the audio unchanged.
#pragma once

#include "backend/modules/processor.hpp"

namespace kestova::backend::modules {

class PassThrough final : public ModuleProcessor {
public:
    explicit PassThrough(bool stereo) : stereo_(stereo) {}
    bool is_stereo() const override { return stereo_; }
    void update(const ModuleSettings&, const ModuleDescriptor&) override {}

private:
    bool stereo_;
};

}  // namespace kestova::backend::modules
