/*
 * Checks the built plug-in module from the outside, through its exported symbols and its binary
 * interface. The tests share one loaded Module, take a factory from it and create objects by class
 * id, either directly or through Instance. Ids written out here are passed in many of the calls,
 * so the plug-in has to recognise the bytes themselves. Ownership is checked by the count that
 * release returns, which means every successful query needs its own release before a final count
 * can be right. The last test hands the whole bundle to a separate scanner program and reads what
 * it prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host.hpp"
#include "kestova/version.hpp"
#include "testkit/required.hpp"

namespace kestova::plugin::vst3::test {
namespace {

// Ids as the published interfaces define them, written out byte for byte (Linux order): a wrong
// declaration shared by plug-in and test host would otherwise go unnoticed.
constexpr std::uint8_t kLiteralClassId[16] = {'K', 'e', 's', 't', 'o', 'v', 'a', 'R',
                                              'i', 'g', 'F', 'x', 'E', 'f', 'f', 't'};
constexpr std::uint8_t kLiteralComponentIid[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                                   0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
constexpr std::uint8_t kLiteralEditControllerIid[16] = {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
                                                        0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
constexpr std::uint8_t kLiteralProgramListDataIid[16] = {0x86, 0x83, 0xB0, 0x1F, 0x7B, 0x35, 0x4F, 0x70,
                                                         0xA2, 0x65, 0x1D, 0xEC, 0x35, 0x3A, 0xF4, 0xFF};
constexpr std::uint8_t kLiteralFactory2Iid[16] = {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B,
                                                  0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB};
constexpr std::uint8_t kLiteralProcessContextRequirementsIid[16] = {0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D,
                                                                    0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0};

// Looks for a terminator within the field's own width, so a field filled to its last byte is
// caught without reading past it.
bool zero_terminated(const char* field, std::size_t width) { return std::memchr(field, 0, width) != nullptr; }

TEST(Module, LoadsAndExportsTheEntryPoints) {
    auto& m = Module::get();
    // The checks on pointers used further down are ASSERTs, as a null one would crash the calls
    // below. When loading fails, dlerror gives the loader's reason.
    ASSERT_NE(m.handle, nullptr) << dlerror();
    ASSERT_NE(m.get_factory, nullptr);
    ASSERT_NE(m.module_entry, nullptr);
    ASSERT_NE(m.module_exit, nullptr);
    ASSERT_NE(m.init_dll, nullptr);
    // Looked up but not called, so the module is not shut down under the tests that share it.
    EXPECT_NE(dlsym(m.handle, "ExitDll"), nullptr);
    EXPECT_TRUE(m.init_dll());
    EXPECT_TRUE(m.module_entry(m.handle));
}

// Only the five entry points leave the module; everything else is hidden.
TEST(Module, ExportsNothingElse) {
    // The -D option lists the dynamic symbols and --defined-only leaves out those the module
    // imports. Error text is merged into the output, so it shows up among the names instead of
    // getting lost.
    const std::string cmd = "nm -D --defined-only '" + module_path() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        // A line of nm reads address, type, name, so the name is what follows the last space:
        // "0000000000001139 T InitDll" gives InitDll. A line without a space is kept whole and
        // makes the comparison fail.
        const auto space = s.rfind(' ');
        names.push_back(space == std::string::npos ? s : s.substr(space + 1));
    }
    // A failed nm, or a shell that cannot find it, ends with a non-zero status and stops the test
    // before the names are compared.
    ASSERT_EQ(pclose(p), 0);
    // Sorting makes the result independent of nm's own order. The expected list must therefore
    // stay in byte order when a name is added.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));
}

TEST(Factory, InfoClassInfoAndIds) {
    void* f = Module::get().get_factory();
    ASSERT_NE(f, nullptr);
    auto* t = factory_table(f);

    v3_factory_info info{};
    EXPECT_EQ(t->f1.get_factory_info(f, nullptr), V3_INVALID_ARG);
    ASSERT_EQ(t->f1.get_factory_info(f, &info), V3_OK);
    EXPECT_STREQ(info.vendor, "Vorlek Software");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(t->f1.num_classes(f), 1);

    v3_class_info ci{};
    // With one class, index 0 is the only valid one and 1 is the first past the end.
    EXPECT_EQ(t->f1.get_class_info(f, 1, &ci), V3_INVALID_ARG);
    EXPECT_EQ(t->f1.get_class_info(f, 0, nullptr), V3_INVALID_ARG);
    ASSERT_EQ(t->f1.get_class_info(f, 0, &ci), V3_OK);
    EXPECT_EQ(std::memcmp(ci.class_id, kLiteralClassId, 16), 0);
    EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "Kestova");

    v3_class_info_2 c2{};
    EXPECT_EQ(t->f2.get_class_info_2(f, 1, &c2), V3_INVALID_ARG);
    ASSERT_EQ(t->f2.get_class_info_2(f, 0, &c2), V3_OK);
    EXPECT_EQ(std::memcmp(c2.class_id, kLiteralClassId, 16), 0);
    EXPECT_EQ(c2.class_flags, 0u);
    EXPECT_STREQ(c2.sub_categories, "Fx|Distortion");
    EXPECT_STREQ(c2.vendor, "Vorlek Software");
    EXPECT_STREQ(c2.version, kProjectVersion);
    EXPECT_STREQ(c2.sdk_version, "VST 3.8.1");
    // These two fields are not compared as text in this structure, so they are at least checked
    // for a terminator.
    EXPECT_TRUE(zero_terminated(c2.name, sizeof c2.name) && zero_terminated(c2.category, sizeof c2.category));

    // The factory answers FUnknown and both factory versions with its one table, nothing else.
    void* q = nullptr;
    ASSERT_EQ(unknown(f)->query_interface(f, kLiteralFactory2Iid, &q), V3_OK);
    EXPECT_EQ(q, f);
    release(q);
    // A marker that is never dereferenced: finding null afterwards proves that the refused query
    // wrote to the pointer.
    q = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown(f)->query_interface(f, v3_plugin_factory_3_iid, &q), V3_NO_INTERFACE);
    EXPECT_EQ(q, nullptr);

    // Each call makes a separate factory with one reference. The first one's extra reference from
    // the query was given back above, so both counts end at 0.
    void* g = Module::get().get_factory();
    EXPECT_NE(f, g);
    EXPECT_EQ(release(g), 0u);
    EXPECT_EQ(release(f), 0u);
}

TEST(Factory, CreateInstanceChecksItsArguments) {
    void* f = Module::get().get_factory();
    auto* t = factory_table(f);
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->f1.create_instance(f, nullptr, v3_component_iid, &obj), V3_INVALID_ARG);
    EXPECT_EQ(t->f1.create_instance(f, kLiteralClassId, v3_component_iid, nullptr), V3_INVALID_ARG);
    v3_tuid other{};
    std::memcpy(other, kLiteralClassId, 16);
    // Flips the lowest bit of the last byte, turning 't' (0x74) into 'u' (0x75). A comparison that
    // stopped short of 16 bytes would still accept this id.
    other[15] ^= 1;
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->f1.create_instance(f, other, v3_component_iid, &obj), V3_NO_INTERFACE);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    // Here the class is right but the interface is not one it offers, which gives the same result
    // as an unknown class and must also null the pointer.
    EXPECT_EQ(t->f1.create_instance(f, kLiteralClassId, v3_plugin_view_iid, &obj), V3_NO_INTERFACE);
    EXPECT_EQ(obj, nullptr);

    // A controller made straight away is usable.
    ASSERT_EQ(t->f1.create_instance(f, kLiteralClassId, kLiteralEditControllerIid, &obj), V3_OK);
    EXPECT_EQ(table<ControllerTable>(obj)->c.get_parameter_count(obj), 115);
    EXPECT_EQ(release(obj), 0u);
    release(f);
}

TEST(Component, ReferenceCountsAndInterfaceLookup) {
    void* f = Module::get().get_factory();
    void* comp = nullptr;
    ASSERT_EQ(factory_table(f)->f1.create_instance(f, kLiteralClassId, kLiteralComponentIid, &comp), V3_OK);
    // The factory is given up at once, so everything below also shows that a component outlives
    // the factory that made it.
    release(f);
    EXPECT_EQ(add_ref(comp), 2u);
    EXPECT_EQ(release(comp), 1u);

    void* proc = nullptr;
    ASSERT_EQ(unknown(comp)->query_interface(comp, v3_audio_processor_iid, &proc), V3_OK);
    // Asking for FUnknown must give one identity whichever interface is asked. The processor's
    // answer equals the component's plug-in base pointer, yet differs from the processor pointer,
    // since each table has its own address within the object.
    void* base = nullptr;
    ASSERT_EQ(unknown(proc)->query_interface(proc, v3_funknown_iid, &base), V3_OK);
    void* base2 = nullptr;
    ASSERT_EQ(unknown(comp)->query_interface(comp, v3_plugin_base_iid, &base2), V3_OK);
    EXPECT_EQ(base, base2);
    EXPECT_NE(base, proc);
    void* programs = nullptr;
    ASSERT_EQ(unknown(base)->query_interface(base, kLiteralProgramListDataIid, &programs), V3_OK);
    EXPECT_EQ(table<ProgramDataTable>(programs)->d.program_data_supported(programs, 0), V3_TRUE);
    EXPECT_EQ(table<ProgramDataTable>(programs)->d.program_data_supported(programs, 1), V3_FALSE);

    // The three refused queries that follow must not take a reference, or the countdown at the end
    // would start too high.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown(comp)->query_interface(comp, v3_plugin_view_iid, &none), V3_NO_INTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(unknown(comp)->query_interface(comp, v3_component_iid, nullptr), V3_INVALID_ARG);
    EXPECT_EQ(unknown(comp)->query_interface(comp, nullptr, &none), V3_INVALID_ARG);

    // Every pointer releases the same object: five references, the last one frees it.
    EXPECT_EQ(release(programs), 4u);
    EXPECT_EQ(release(base2), 3u);
    EXPECT_EQ(release(base), 2u);
    EXPECT_EQ(release(proc), 1u);
    EXPECT_EQ(release(comp), 0u);
}

// Hosts of the interfaces' 3.7 and later expect a component to say which parts of the process
// context it needs; this one needs none. The table belongs to the same object as the others.
TEST(Component, OffersProcessContextRequirementsAskingForNothing) {
    Instance plug;
    ASSERT_NE(plug.component, nullptr);
    void* req = nullptr;
    ASSERT_EQ(unknown(plug.processor)->query_interface(plug.processor, kLiteralProcessContextRequirementsIid, &req),
              V3_OK);
    ASSERT_NE(req, nullptr);
    // Mirrors the table's layout: the FUnknown functions come first, followed by the interface's
    // own.
    struct Table {
        v3_funknown u;
        v3_process_context_requirements r;
    };
    EXPECT_EQ(table<Table>(req)->r.get_process_context_requirements(req), 0u);
    // The way back must work too: from this interface to the component and from there to the same
    // pointer again. Both extra references are returned before the final count.
    void* component = nullptr;
    ASSERT_EQ(unknown(req)->query_interface(req, kLiteralComponentIid, &component), V3_OK);
    EXPECT_EQ(component, plug.component);
    void* again = nullptr;
    ASSERT_EQ(unknown(component)->query_interface(component, kLiteralProcessContextRequirementsIid, &again), V3_OK);
    EXPECT_EQ(again, req);
    release(again);
    release(component);
    // The instance's five references and this one: releasing it leaves the object alive.
    EXPECT_EQ(release(req), 5u);
}

TEST(Component, ControllerClassIdAndIndependentViews) {
    Instance plug;
    ASSERT_NE(plug.component, nullptr);
    v3_tuid cid{};
    EXPECT_EQ(plug.comp().get_controller_class_id(plug.component, nullptr), V3_INVALID_ARG);
    ASSERT_EQ(plug.comp().get_controller_class_id(plug.component, cid), V3_OK);
    // The controller's class id is the one the factory lists, so component and controller are the
    // same class.
    EXPECT_EQ(std::memcmp(cid, kLiteralClassId, 16), 0);
    // Any name gives a view, and two calls give two views.
    void* first = plug.ctrl().create_view(plug.controller, "editor");
    void* second = plug.ctrl().create_view(plug.controller, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(release(first), 0u);
    EXPECT_EQ(release(second), 0u);
}

// A real host's scanner loads the bundle and lists the class.
TEST(RealHost, ArdourScannerListsTheClass) {
    const std::filesystem::path scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    if (!std::filesystem::exists(scanner))
        KESTOVA_COMPONENT_MISSING("ardour", scanner.string() + " (package ardour) is not installed");
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto home = std::filesystem::temp_directory_path() / ("kestova-scan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    const std::string bundle = std::string(KESTOVA_BUILD_DIR) + "/Kestova.vst3";
    // Home and cache point into the temporary directory, which keeps the scan away from the user's
    // own settings and cached results. The library path lets the scanner find the libraries
    // installed beside it.
    const std::string cmd = "env HOME='" + home.string() + "' XDG_CACHE_HOME='" + home.string() +
                            "/cache' LD_LIBRARY_PATH=/usr/lib/ardour7 " + scanner.string() + " -v '" + bundle +
                            "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) output += buf;
    // Waits for the scanner to end, so the directory is not removed while still in use. Removing
    // it before the checks cleans up whether or not they pass.
    const int status = pclose(p);
    std::filesystem::remove_all(home);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Found Plugin: Kestova"), std::string::npos) << output;
    // The uid is the class id's 16 bytes in hex, in order: 'K' is 4B, 'e' is 65, and so on to 't'
    // as 74. It must change together with kLiteralClassId.
    EXPECT_NE(output.find("uid=\"4B6573746F7661526967467845666674\""), std::string::npos) << output;
    EXPECT_EQ(output.find("[Error]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[ERROR]"), std::string::npos) << output;
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
