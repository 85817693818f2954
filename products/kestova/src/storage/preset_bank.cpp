#include "storage/preset_bank.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "json_core/writer.hpp"
#include "storage/bank_lock.hpp"
#include "storage/bounded_read.hpp"
#include "storage/preset_name.hpp"
#include "storage/settings_store.hpp"

namespace kestova::storage::preset_bank {

namespace fs = std::filesystem;
using domain::IoOperation;

namespace {

// Both the rig file and its temporary file ("<stem>.kspreset.<pid>-<n>.writing", a process number
// of at most 7 digits and a write number of at most 20) must fit in a 255-byte file name.
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
static_assert(preset_name::kMaxStemBytes + kPresetSuffix.size() <= kMaxFileNameBytes);
static_assert(preset_name::kMaxStemBytes + std::string_view(".kspreset.").size() + 7 + 1 + 20 +
                  std::string_view(".writing").size() <=
              kMaxFileNameBytes);

}  // namespace

fs::path presets_folder() { return settings_store::data_home() / std::string(kPresetsFolderName); }
fs::path lock_file_path() { return settings_store::data_home() / std::string(kLockFileName); }

fs::path file_path(std::string_view name) {
    return presets_folder() / (preset_name::file_stem(name) + std::string(kPresetSuffix));
}

std::string folder_display() { return domain::path_display_text(presets_folder()); }

Result<std::vector<UserRigEntry>> list_files(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return RackError::io(IoOperation::List, folder, ec);
    std::vector<UserRigEntry> entries;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return RackError::io(IoOperation::List, folder, ec);
        const std::string file_name = it->path().filename().native();
        if (!json_core::is_valid_utf8(file_name) || !std::string_view(file_name).ends_with(kPresetSuffix)) continue;
        // Only what could be loaded is listed: a FIFO, a folder or a link to a device under a
        // rig's name is refused by the loader, so it is no rig of the bank. A link to a regular
        // file reads as that file.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || type_ec) continue;
        entries.push_back({file_name.substr(0, file_name.size() - kPresetSuffix.size()), folder / file_name});
    }
    if (ec) return RackError::io(IoOperation::List, folder, ec);
    std::vector<std::pair<std::string, UserRigEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) keyed.emplace_back(preset_name::to_lower(e.name), std::move(e));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;  // std::string compares bytes
        return a.second.name < b.second.name;
    });
    entries.clear();
    for (auto& k : keyed) entries.push_back(std::move(k.second));
    return entries;
}

std::vector<UserRigEntry> list() {
    auto r = list_files(presets_folder());
    if (r) return std::move(r).value();
    return {};
}

Result<PresetDocument> read_document(const fs::path& path) {
    // A rig file may be anything a user or another program put in the folder: only a regular
    // file of a sane size is read, so that a FIFO cannot block and a huge file cannot exhaust
    // memory (the plug-in reads rigs on the host's thread).
    auto read = bounded_read::read_regular_file(path);
    if (!read) return read.error().to_error(path);
    std::string_view text = read.value();
    if (!json_core::is_valid_utf8(text))
        return RackError::io_with_detail(IoOperation::Read, path, "stream did not contain valid UTF-8");
    // Editors on some systems start a UTF-8 file with a byte-order mark; one is not part of the
    // document. A second one is, and the reader refuses it.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    auto decoded = PresetDocument::decode(text);
    if (!decoded) return RackError::invalid_rack_json(path, decoded.error().message);
    return std::move(decoded).value();
}

Result<fs::path> write_document(const PresetDocument& document, const fs::path& path) {
    if (auto made = create_presets_folder(); !made) return std::move(made).error();
    auto encoded = document.encode();
    if (!encoded) return RackError::io_with_detail(IoOperation::Encode, path, encoded.error().message);
    if (auto written = settings_store::atomic_write(path, encoded.value()); !written) return std::move(written).error();
    return path;
}

fs::path export_path(const fs::path& chosen) {
    // A folder chosen as the file stays what was chosen: the write refuses it, rather than a file
    // appearing beside it.
    std::error_code ec;
    if (fs::is_directory(chosen, ec)) return chosen;
    std::string stem = chosen.filename().string();
    // The endings are ASCII: compared byte by byte, letters in either case.
    const auto drop_ending = [&stem](std::string_view ending) {
        if (stem.size() < ending.size()) return;
        const std::string_view tail = std::string_view(stem).substr(stem.size() - ending.size());
        for (std::size_t i = 0; i < ending.size(); ++i) {
            const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
            if (c != ending[i]) return;
        }
        stem.resize(stem.size() - ending.size());
    };
    drop_ending(".json");
    drop_ending(".kspreset");
    if (stem.empty()) stem = preset_name::file_stem(stem);
    return chosen.parent_path() / (stem + std::string(kPresetSuffix));
}

Result<fs::path> export_document(const PresetDocument& document, const fs::path& path) {
    // An export goes where the user pointed, and only there: a folder that is not there is
    // reported, never made (a mistyped path would otherwise grow a tree of folders).
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) {
        return RackError::io_with_detail(IoOperation::Save, path,
                                         "the folder " + domain::path_display_text(parent) + " does not exist");
    }
    auto encoded = document.encode();
    if (!encoded) return RackError::io_with_detail(IoOperation::Encode, path, encoded.error().message);
    if (auto written = settings_store::atomic_write(path, encoded.value()); !written) return std::move(written).error();
    return path;
}

namespace {

// The first "<stem> 2", "<stem> 3"... that no listed rig holds (ignoring case). The number is
// never cut off: a stem too long for it gives up characters at its end first.
std::optional<std::string> free_stem(const std::string& stem, const std::vector<UserRigEntry>& listed) {
    const auto taken = [&](const std::string& candidate) {
        const std::string lower = preset_name::to_lower(candidate);
        return std::any_of(listed.begin(), listed.end(),
                           [&](const UserRigEntry& e) { return preset_name::to_lower(e.name) == lower; });
    };
    std::string base = stem;
    for (unsigned k = 2; k < 100000; ++k) {
        std::string suffix(1, ' ');
        suffix.append(std::to_string(k));
        for (;;) {
            const std::string candidate = preset_name::file_stem(base + suffix);
            if (candidate.ends_with(suffix) || base.empty()) {
                if (!taken(candidate)) return candidate;
                break;
            }
            // Drop the last character: its UTF-8 continuation bytes, then its first byte.
            while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
            if (!base.empty()) base.pop_back();
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

// A save under the bank lock. With `only_new`, a listed rig of the name (ignoring case) is
// left as it is and named in the answer.
Result<NewRigSave> store_user_rig(std::string_view name, const RackState& rack, NameClash clash, bool only_new) {
    if (auto made = create_presets_folder(); !made) return std::move(made).error();
    const fs::path lock_path = lock_file_path();
    int error = 0;
    auto lock = BankLock::open(lock_path, error);
    if (!lock) return RackError::io(IoOperation::Open, lock_path, error);
    if (const int e = lock->lock_exclusive(); e != 0) return RackError::io(IoOperation::Lock, lock_path, e);

    auto listed = list_files(presets_folder());
    if (!listed) return listed.error();
    const std::string stem = preset_name::file_stem(name);
    const std::string stem_lower = preset_name::to_lower(stem);
    std::string stored = stem;
    for (const UserRigEntry& e : listed.value()) {
        if (preset_name::to_lower(e.name) == stem_lower) {
            if (only_new) return NewRigSave{e.name, false};
            stored = e.name;
            if (clash == NameClash::KeepBoth) {
                auto free = free_stem(stem, listed.value());
                if (!free) return RackError::io_with_detail(IoOperation::Save, file_path(stem), "no free name is left");
                stored = *free;
            }
            break;
        }
    }
    const PresetDocument document = PresetDocument::from_rack_state(stored, rack);
    auto written = write_document(document, file_path(stored));
    if (!written) return written.error();
    return NewRigSave{stored, true};
}

}  // namespace

Result<std::string> save_user_rig(std::string_view name, const RackState& rack, NameClash clash) {
    auto saved = store_user_rig(name, rack, clash, false);
    if (!saved) return std::move(saved).error();
    return std::move(saved.value().name);
}

Result<NewRigSave> save_new_user_rig(std::string_view name, const RackState& rack) {
    return store_user_rig(name, rack, NameClash::Replace, true);
}

Result<ImportedRig> read_import(const fs::path& path) {
    auto read = read_document(path);
    if (!read) return read.error();
    const PresetDocument& document = read.value();
    auto converted = document.to_rack_state();
    if (!converted) return converted.error();

    std::string chosen;
    const std::string trimmed(preset_name::trim(document.name));
    if (!trimmed.empty()) {
        chosen = trimmed;
    } else {
        const std::string file_name = path.filename().native();
        if (json_core::is_valid_utf8(file_name) && !file_name.empty()) {
            if (std::string_view(file_name).ends_with(kPresetSuffix))
                chosen = file_name.substr(0, file_name.size() - kPresetSuffix.size());
            else if (std::string_view(file_name).ends_with(".json")) chosen = file_name.substr(0, file_name.size() - 5);
            else chosen = file_name;
        } else {
            chosen = "Imported Rig";
        }
    }
    return ImportedRig{std::move(chosen), converted.value()};
}

Result<std::pair<std::string, RackState>> import_file(const fs::path& path) {
    auto read = read_import(path);
    if (!read) return read.error();
    auto saved = save_user_rig(read.value().name, read.value().rack);
    if (!saved) return saved.error();
    return std::pair<std::string, RackState>{saved.value(), read.value().rack};
}

Result<void> create_presets_folder() {
    std::error_code ec;
    const fs::path folder = presets_folder();
    fs::create_directories(folder, ec);
    if (ec) return RackError::io(IoOperation::Create, folder, ec);
    return {};
}

}  // namespace kestova::storage::preset_bank
