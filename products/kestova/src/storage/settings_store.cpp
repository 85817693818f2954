#include "storage/settings_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "storage/bounded_queue.hpp"

namespace kestova::storage::settings_store {

namespace fs = std::filesystem;
using domain::IoOperation;

namespace {

// Settings files are a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// Reads at most limit + 1 bytes, so that an oversized file is refused by the reader without
// being held in memory whole. Returns 0 or the error number.
int read_file(const fs::path& path, std::string& out, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[16384];
  while (out.size() <= limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

// 0 or the error number of the first failure.
int write_all(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return errno;
  return 0;
}

std::atomic<unsigned long> g_write_sequence{0};

}  // namespace

fs::path data_home() {
  fs::path base;
  if (auto own = absolute_env("KESTOVA_DATA_HOME")) {
    base = *own;
  } else if (auto xdg = absolute_env("XDG_DATA_HOME")) {
    base = *xdg;
  } else if (auto home = absolute_env("HOME")) {
    base = *home / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "Vorlek Software" / "Kestova";
}

fs::path temporary_path(const fs::path& target, unsigned long sequence) {
  fs::path name = target.filename();
  name.replace_extension();
  std::string file = name.string() + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
                     std::to_string(sequence) + ".writing";
  return target.parent_path() / file;
}

std::optional<RackError> atomic_write(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return RackError::io(IoOperation::Create, parent, ec);

  const fs::path temp = temporary_path(target, g_write_sequence.fetch_add(1) + 1);
  int err = write_all(temp, bytes);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());  // a failure to delete is of no further use to the caller
    return RackError::io(IoOperation::Save, target, err);
  }
  return std::nullopt;
}

json_core::Result<StoredSettings, RackError> load_from(const fs::path& directory) {
  const fs::path path = directory / std::string(SETTINGS_FILE_NAME);
  std::string text;
  const int err = read_file(path, text, kMaxSettingsBytes);
  if (err == ENOENT) return StoredSettings::make_default();
  if (err != 0) return RackError::io(IoOperation::Read, path, err);
  // The reader refuses texts beyond its own size limit, which is kMaxSettingsBytes.
  auto decoded = StoredSettings::decode(text);
  if (!decoded.ok()) {
    return RackError::io_with_detail(IoOperation::Read, path,
                                     "the file is not valid settings JSON: " + decoded.error().message);
  }
  if (decoded.value().schema_version != SETTINGS_SCHEMA_VERSION) {
    return RackError::settings_schema(decoded.value().schema_version);
  }
  return std::move(decoded).value();
}

json_core::Result<StoredSettings, RackError> load() { return load_from(data_home()); }

std::optional<RackError> save_to(const fs::path& directory, const StoredSettings& settings) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) return RackError::io(IoOperation::Create, directory, ec);
  const fs::path path = directory / std::string(SETTINGS_FILE_NAME);
  auto text = settings.encode();
  if (!text.ok()) return RackError::io_with_detail(IoOperation::Encode, path, text.error().message);
  return atomic_write(path, text.value());
}

std::optional<RackError> save(const StoredSettings& settings) { return save_to(data_home(), settings); }

json_core::Result<fs::path, RackError> reject_file_in(const fs::path& directory) {
  const fs::path from = directory / std::string(SETTINGS_FILE_NAME);
  const fs::path to = directory / std::string(REJECTED_FILE_NAME);
  if (::rename(from.c_str(), to.c_str()) != 0) return RackError::io(IoOperation::Move, from, errno);
  return to;
}

json_core::Result<fs::path, RackError> reject_file() { return reject_file_in(data_home()); }

std::optional<RackError> guarded_save(const SaveFunction& save, const StoredSettings& settings) {
  const auto failed = [](std::string_view detail) {
    return RackError::io_with_detail(IoOperation::Save, data_home() / std::string(SETTINGS_FILE_NAME),
                                     std::string(detail));
  };
  try {
    return save(settings);
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("unexpected failure");
  }
}

void writer_loop(QueueReceiver<StoredSettings>& snapshots, QueueSender<std::string>& errors,
                 const SaveFunction& save_function) {
  while (auto next = snapshots.receive()) {
    StoredSettings current = std::move(*next);
    while (auto newer = snapshots.try_receive()) current = std::move(*newer);
    try {
      if (auto failure = guarded_save(save_function, current)) errors.try_send(failure->fmt());
    } catch (...) {
      // Not even the failure's text could be made; the next save tries again.
    }
  }
  snapshots.release();
  errors.release();
}

}  // namespace kestova::storage::settings_store
