#include "testkit/jack_server.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <thread>

#include "testkit/wait.hpp"

extern char** environ;

namespace testkit {
namespace {

using namespace std::chrono_literals;

// JACK's registry: a shared memory segment guarded by a System V semaphore. Its header is the
// magic, a protocol number, the segment type, the total size, the header length and the length
// of one segment entry, then eight server entries, each a pid and a "jack-<uid>:<name>:" prefix.
constexpr key_t kRegistryLockKey = 0x282929;
constexpr std::uint32_t kRegistryMagic = 0x4a41434b;  // "JACK"
constexpr std::size_t kServerSlots = 8;
constexpr std::size_t kServersOffset = 24;

// Whether the server `name` takes a client: jack_wait opens one and says "running" or "not running".
bool answers(const std::string& jack_wait, const std::string& name) {
    const std::string cmd = "'" + jack_wait + "' -c -s '" + name + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return false;
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return std::string_view(buf, n).starts_with("running");
}

bool process_runs(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Whether our child `pid` has ended, without reaping it: until it is reaped its process group
// id cannot be reused, so the group can still be signalled safely.
bool ended(pid_t pid, int* status = nullptr) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return false;
    if (status) *status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

// Holds JACK's registry lock while it lives, if the lock exists (it does once any server ran).
class RegistryLock {
public:
    RegistryLock() {
        id_ = ::semget(kRegistryLockKey, 1, 0);
        if (id_ < 0) return;
        sembuf take{0, -1, SEM_UNDO};
        timespec wait{2, 0};
        held_ = ::semtimedop(id_, &take, 1, &wait) == 0;
    }
    ~RegistryLock() {
        if (!held_) return;
        sembuf give{0, 1, SEM_UNDO};
        ::semop(id_, &give, 1);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool usable() const { return id_ < 0 || held_; }

private:
    int id_ = -1;
    bool held_ = false;
};

std::uint32_t read_u32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One slot of the registry as it was read: its pid (0 for a free slot) and its text, the
// server's "jack-<uid>:<name>:" prefix.
struct RegistrySlot {
    std::int32_t pid = 0;
    std::string_view text;
};

// The registry file's bytes, mapped while it lives; `slots()` empty when it is missing or is not
// a registry of the layout we know.
class RegistryMap {
public:
    RegistryMap(const std::string& shm_dir, bool writable) {
        const std::string path = shm_dir + "/jack-shm-registry";
        const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kServersOffset)) {
            ::close(fd);
            return;
        }
        size_ = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size_, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return;
        bytes_ = static_cast<unsigned char*>(map);
        const std::size_t header = read_u32(bytes_ + 16);
        const std::size_t slot = header > kServersOffset ? (header - kServersOffset) / kServerSlots : 0;
        if (read_u32(bytes_) == kRegistryMagic && header <= size_ && slot > sizeof(std::int32_t)) slot_ = slot;
    }
    ~RegistryMap() {
        if (bytes_ != nullptr) ::munmap(bytes_, size_);
    }
    RegistryMap(const RegistryMap&) = delete;
    RegistryMap& operator=(const RegistryMap&) = delete;

    bool known() const { return slot_ != 0; }
    unsigned char* entry(std::size_t i) const { return bytes_ + kServersOffset + i * slot_; }
    std::size_t slot_size() const { return slot_; }
    RegistrySlot slot(std::size_t i) const {
        RegistrySlot s;
        std::memcpy(&s.pid, entry(i), sizeof s.pid);
        const char* text = reinterpret_cast<const char*>(entry(i) + sizeof(std::int32_t));
        s.text = std::string_view(text, ::strnlen(text, slot_ - sizeof(std::int32_t)));
        return s;
    }

private:
    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t slot_ = 0;
};

// Clears the registry's entries of dead servers of our prefix; returns the names of the servers
// that still run and the names cleared.
void sweep_registry(const std::string& shm_dir, std::set<std::string>& alive, std::vector<std::string>& cleared) {
    const RegistryMap registry(shm_dir, true);
    if (!registry.known()) return;
    const std::string prefix = "jack-" + std::to_string(::getuid()) + ":" + std::string(kJackNamePrefix);
    for (std::size_t i = 0; i < kServerSlots; ++i) {
        const RegistrySlot slot = registry.slot(i);
        if (slot.text.substr(0, prefix.size()) != prefix) continue;
        std::string server(slot.text.substr(prefix.size() - kJackNamePrefix.size()));
        if (!server.empty() && server.back() == ':') server.pop_back();
        if (process_runs(slot.pid)) {
            alive.insert(server);
        } else {
            std::memset(registry.entry(i), 0, registry.slot_size());
            cleared.push_back(server);
        }
    }
}

// The server name in one of JACK's files of our prefix in the shared memory folder, or empty:
// "jack_<name>_<uid>_<n>" (a socket) or "jack_sem.<uid>_<name>_<client>" (a semaphore). Our
// names hold no '_'.
std::string server_of_file(std::string_view file, const std::string& uid) {
    const std::string socket_head = "jack_" + std::string(kJackNamePrefix);
    const std::string sem_head = "jack_sem." + uid + "_" + std::string(kJackNamePrefix);
    std::string_view rest;
    if (file.substr(0, sem_head.size()) == sem_head) {
        rest = file.substr(sem_head.size() - kJackNamePrefix.size());
    } else if (file.substr(0, socket_head.size()) == socket_head) {
        rest = file.substr(socket_head.size() - kJackNamePrefix.size());
        if (rest.find("_" + uid + "_") == std::string_view::npos) return {};
    } else {
        return {};
    }
    const std::size_t end = rest.find('_');
    if (end == std::string_view::npos || end == kJackNamePrefix.size()) return {};
    return std::string(rest.substr(0, end));
}

std::atomic<unsigned> g_servers{0};

}  // namespace

std::string find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            const std::string candidate = std::string(dir) + "/" + std::string(program);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

std::vector<JackTableEntry> jack_server_table(const std::string& shm_dir) {
    std::vector<JackTableEntry> table;
    const RegistryMap registry(shm_dir, false);
    if (!registry.known()) return table;
    for (std::size_t i = 0; i < kServerSlots; ++i) {
        const RegistrySlot slot = registry.slot(i);
        // A slot is free when its pid is 0, as jackd looks for one.
        if (slot.pid == 0) continue;
        JackTableEntry e;
        e.pid = slot.pid;
        e.runs = process_runs(slot.pid);
        // "jack-<uid>:<name>:"; the name itself may hold ':'.
        std::string_view text = slot.text;
        if (text.starts_with("jack-")) text.remove_prefix(5);
        if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
            e.user = std::string(text.substr(0, colon));
            text.remove_prefix(colon + 1);
        }
        if (text.ends_with(':')) text.remove_suffix(1);
        e.name = std::string(text);
        table.push_back(std::move(e));
    }
    return table;
}

std::string jack_table_full(const std::string& shm_dir) {
    const std::vector<JackTableEntry> table = jack_server_table(shm_dir);
    if (table.size() < kServerSlots) return {};
    std::string names;
    for (const JackTableEntry& e : table) {
        if (!names.empty()) names += ", ";
        names +=
            "\"" + e.name + "\" (user " + e.user + ", pid " + std::to_string(e.pid) + (e.runs ? "" : ", gone") + ")";
    }
    return "JACK's table of " + std::to_string(kServerSlots) +
           " servers is full; a slot is taken back only by a server of the same name. It holds " + names;
}

std::vector<std::string> clear_stale_jack_servers(const std::string& shm_dir) {
    const std::string uid = std::to_string(::getuid());
    // The files are listed before the registry is read: a server registers before it creates
    // any file, so a file listed here whose name the registry does not hold as running is stale.
    std::vector<std::pair<std::string, std::string>> files;  // file, server name
    if (DIR* d = ::opendir(shm_dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string server = server_of_file(e->d_name, uid);
            if (!server.empty()) files.emplace_back(e->d_name, std::move(server));
        }
        ::closedir(d);
    }
    std::set<std::string> alive;
    std::vector<std::string> cleared;
    {
        RegistryLock lock;
        if (!lock.usable()) return cleared;  // a registry we cannot lock is left alone
        sweep_registry(shm_dir, alive, cleared);
    }
    for (const auto& [file, server] : files) {
        if (alive.count(server) != 0) continue;
        if (::unlink((shm_dir + "/" + file).c_str()) == 0 &&
            std::find(cleared.begin(), cleared.end(), server) == cleared.end())
            cleared.push_back(server);
    }
    return cleared;
}

JackServer::JackServer() {
    clear_stale_jack_servers();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    name_ = std::string(kJackNamePrefix) + std::to_string(::getpid()) + "-" + std::to_string(g_servers.fetch_add(1)) +
            "-" + std::to_string(now % 1000000);
    std::error_code ec;
    log_path_ = (std::filesystem::temp_directory_path(ec) / (name_ + ".log")).string();
}

JackServer::~JackServer() {
    stop();
    ::unlink(log_path_.c_str());
}

std::string JackServer::output() const {
    std::ifstream in(log_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string JackServer::start(unsigned rate, unsigned period) {
    if (running()) return {};
    const std::string jackd = find_on_path("jackd");
    if (jackd.empty()) return "jackd (JACK's server, package jackd2) was not found on PATH";
    const std::string r = std::to_string(rate), p = std::to_string(period);
    // A loaded CI machine can keep a non-realtime server from answering within JACK's default
    // half second; clients then fail in their notification thread and hosts give up on ports.
    std::vector<std::string> args{jackd, "--no-realtime", "-t", "10000", "-n", name_, "-d", "dummy", "-r", r, "-p", p};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (log_fd >= 0) ::close(log_fd);
        return std::string("could not start jackd: ") + std::strerror(errno);
    }
    if (pid == 0) {
        // Only async-signal-safe calls here: the test process may run other threads.
        ::setpgid(0, 0);
        // The server must not outlive the test process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        if (log_fd >= 0) {
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    if (log_fd >= 0) ::close(log_fd);
    pid_ = pid;

    const std::string jack_wait = find_on_path("jack_wait");
    if (jack_wait.empty()) return "jack_wait (package jackd2) was not found on PATH";
    const std::string socket = "/dev/shm/jack_" + name_ + "_" + std::to_string(::getuid()) + "_0";
    // The limit only bounds a server that never comes up: a loaded machine (or a sanitizer build
    // beside it) may keep a healthy one from answering for far longer than it takes when idle.
    const auto until = std::chrono::steady_clock::now() + kGenerousWait;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (ended(pid_, &status)) {
            stop();
            // jackd says nothing when it finds no free slot in JACK's table of servers.
            const std::string full = jack_table_full();
            return "jackd " + name_ + " exited with status " + std::to_string(status) + " before it came up" +
                   (full.empty() ? "" : ": " + full);
        }
        // The socket appears before the server takes clients; a client's round trip proves it does.
        if (::access(socket.c_str(), F_OK) == 0 && answers(jack_wait, name_)) return {};
        std::this_thread::sleep_for(20ms);
    }
    stop();
    const std::string full = jack_table_full();
    return "the dummy JACK server " + name_ + " did not come up within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kGenerousWait).count()) + " s" +
           (full.empty() ? "" : ": " + full);
}

void JackServer::stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!ended(pid_) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    // Whatever is left of the group: a server stuck in its shutdown, anything it started.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    clear_stale_jack_servers();
}

}  // namespace testkit
