/*
 * Checks how a RackError is put into words. fmt() gives the full text, with the operation and the
 * path, while user_message() gives a shorter one that leaves the path out. The tests build errors
 * through the factory functions, from fixed details, error numbers and real failing system calls,
 * and compare both texts exactly. The last test covers the path text itself, which is made
 * printable when the error is created.
 */
#include "domain/rack_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace kestova::domain {
namespace {

// Identifiers are inserted unescaped, so a backtick inside one stays as it is. The version
// 4294967295 is the largest 32-bit unsigned value and would print as -1 if it passed through a
// signed type.
TEST(RackError, DisplayTexts) {
    const struct {
        RackError error;
        const char* fmt;
        const char* user;
    } cases[] = {
        {RackError::unknown_module("wah"), "unknown rack module `wah`", "unknown rack module `wah`"},
        {RackError::unknown_module("w`ah"), "unknown rack module `w`ah`", "unknown rack module `w`ah`"},
        {RackError::unknown_control("amp", "volume"), "module `amp` declares no control `volume`",
         "module `amp` declares no control `volume`"},
        {RackError::preset_schema(2), "rack preset schema version 2 is not supported (expected 1)",
         "rack preset schema version 2 is not supported (expected 1)"},
        {RackError::settings_schema(4294967295u), "settings schema version 4294967295 is not supported (expected 1)",
         "settings schema version 4294967295 is not supported (expected 1)"},
        {RackError::invalid_rack_json("/data/presets/a.kspreset.json", "expected value at 1:1"),
         "the file is not valid rack JSON: `/data/presets/a.kspreset.json`: expected value at 1:1",
         "not valid preset JSON: expected value at 1:1"},
        {RackError::io_with_detail(IoOperation::Encode, "/d/x.json", "number is not finite"),
         "could not encode `/d/x.json`: number is not finite", "number is not finite"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.fmt(), c.fmt);
        EXPECT_EQ(c.error.user_message(), c.user);
    }
}

// The detail is a finished sentence from the settings parser's side: fmt() puts the operation and
// path before it, and user_message() returns it unchanged.
TEST(RackError, RejectedSettingsJson) {
    const std::string detail = "the file is not valid settings JSON: unexpected end at 3:7";
    const RackError e = RackError::io_with_detail(IoOperation::Read, "/home/u/kestova/settings.json", detail);
    ASSERT_TRUE(e.is<RackError::Io>());
    EXPECT_EQ(e.get_if<RackError::Io>()->operation, IoOperation::Read);
    EXPECT_EQ(e.fmt(), "could not read `/home/u/kestova/settings.json`: " + detail);
    EXPECT_EQ(e.user_message(), detail);
}

TEST(RackError, OperationWords) {
    const struct {
        IoOperation op;
        const char* word;
    } words[] = {{IoOperation::Read, "read"}, {IoOperation::Create, "create"}, {IoOperation::Save, "save"},
                 {IoOperation::Move, "move"}, {IoOperation::List, "list"},     {IoOperation::Open, "open"},
                 {IoOperation::Lock, "lock"}, {IoOperation::Delete, "delete"}, {IoOperation::Encode, "encode"}};
    // ENOENT is 2, so only the operation word varies between rows. The system's message text is
    // compared literally and therefore has to be the English one.
    for (const auto& w : words) {
        const RackError e = RackError::io(w.op, "/p", ENOENT);
        EXPECT_EQ(e.fmt(), std::string("could not ") + w.word + " `/p`: No such file or directory (os error 2)");
    }
}

// A real failing system call: the error number's text and number, never the path, in the notice.
TEST(RackError, FromARealSystemError) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "kestova-no-such-dir-4711" / "rig.kspreset.json";
    ASSERT_EQ(::open(missing.c_str(), O_RDONLY), -1);
    // errno is copied straight after the failed call, because later library calls may overwrite
    // it.
    const int err = errno;
    const RackError e = RackError::io(IoOperation::Read, missing, err);
    EXPECT_EQ(e.user_message(), "No such file or directory (os error 2)");
    EXPECT_EQ(e.fmt(), "could not read `" + missing.string() + "`: No such file or directory (os error 2)");

    std::error_code ec;
    // procfs takes no new directories, whoever runs the test. The error number is left open, so
    // the expected text is built from the code that came back.
    std::filesystem::create_directory("/proc/kestova-denied", ec);
    ASSERT_TRUE(ec);
    const RackError from_code = RackError::io(IoOperation::Create, "/proc/kestova-denied", ec);
    EXPECT_EQ(from_code.user_message(), os_error_text(ec.value()));
    EXPECT_NE(from_code.user_message().find("(os error " + std::to_string(ec.value()) + ")"), std::string::npos);

    // The error is plain data: it can cross threads and be rendered there.
    std::string rendered;
    // The thread renders its own copy of the error. join() comes before rendered is read, so the
    // write and the read cannot race.
    std::thread([copy = e, &rendered] { rendered = copy.fmt(); }).join();
    EXPECT_EQ(rendered, e.fmt());
}

TEST(RackError, UserMessageNeverHasThePath) {
    // An empty detail gives an empty message; the path is not used to fill the gap.
    for (const char* detail : {"", "Permission denied (os error 13)"}) {
        const RackError e = RackError::io_with_detail(IoOperation::Delete, "/secret/place/r.json", detail);
        EXPECT_EQ(e.user_message(), detail);
        EXPECT_EQ(e.user_message().find("/secret"), std::string::npos);
    }
}

// Invalid UTF-8 becomes U+FFFD, the bytes EF BF BD. A cut-off but valid start such as E6 B8 counts
// as one error. In ED A0 80 the second byte may not follow ED, so each of the three bytes gets its
// own mark.
TEST(RackError, PathsWithBytesThatAreNotText) {
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"/tmp/plain.json", "/tmp/plain.json"},
        {"/tmp/caf\xc3\xa9.json", "/tmp/caf\xc3\xa9.json"},
        {"/tmp/\xff.json", "/tmp/\xef\xbf\xbd.json"},
        {"/tmp/\xe6\xb8.json", "/tmp/\xef\xbf\xbd.json"},                    // one broken sequence, one mark
        {"/tmp/\xed\xa0\x80", "/tmp/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {"/tmp/\xc0\xaf", "/tmp/\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
        {"/tmp/\xf0\x9f\x8e\xb8", "/tmp/\xf0\x9f\x8e\xb8"},                  // a guitar
        {"/tmp/\xf0\x9f\x8e", "/tmp/\xef\xbf\xbd"},                          // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_display_text(c.raw), c.shown);
        EXPECT_EQ(RackError::io(IoOperation::Read, c.raw, EACCES).get_if<RackError::Io>()->path, c.shown);
    }
}

}  // namespace
}  // namespace kestova::domain
