// A file service that hands every call to another one: the base of the wrappers that change a
// few calls and pass the rest on (the drive table, the fault double, counting and logging
// services).
//
//   class CountingOpens final : public platform::ForwardingFileSystem {
//    public:
//     using ForwardingFileSystem::ForwardingFileSystem;
//     int OpenRead(const std::string& path) override { ++opens; return Inner().OpenRead(path); }
//     int opens = 0;
//   };
//
// Handles and listings are the inner service's own: a wrapper that does not override the
// calls that give them out and take them back passes them through unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file_system.h"

namespace platform {

class ForwardingFileSystem : public FileSystem {
 public:
  // Forwards to `inner`, which must outlive this service.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  ForwardingFileSystem(const ForwardingFileSystem&) = delete;
  ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

  int OpenRead(const std::string& path) override { return Inner().OpenRead(path); }
  int OpenReadWrite(const std::string& path) override { return Inner().OpenReadWrite(path); }
  int Create(const std::string& path) override { return Inner().Create(path); }
  int CreateNew(const std::string& path) override { return Inner().CreateNew(path); }
  std::int64_t Seek(int handle, std::int64_t offset) override {
    return Inner().Seek(handle, offset);
  }
  int Read(int handle, void* buffer, int count) override {
    return Inner().Read(handle, buffer, count);
  }
  int Write(int handle, const void* buffer, int count) override {
    return Inner().Write(handle, buffer, count);
  }
  bool Close(int handle) override { return Inner().Close(handle); }
  DosDateTime GetFileDate(int handle) override { return Inner().GetFileDate(handle); }
  bool SetFileDate(int handle, DosDateTime date) override {
    return Inner().SetFileDate(handle, date);
  }
  int GetFileAttr(int handle) override { return Inner().GetFileAttr(handle); }
  std::int64_t GetFileSize(int handle) override { return Inner().GetFileSize(handle); }
  bool FileExists(const std::string& path) override { return Inner().FileExists(path); }
  bool DeleteFile(const std::string& path) override { return Inner().DeleteFile(path); }
  bool CreateDir(const std::string& path) override { return Inner().CreateDir(path); }
  bool RemoveDir(const std::string& path) override { return Inner().RemoveDir(path); }
  int GetAttr(const std::string& path) override { return Inner().GetAttr(path); }
  bool SetAttr(const std::string& path, int attr) override { return Inner().SetAttr(path, attr); }
  int FindFirst(const std::string& pattern, int mask, SearchRec& rec) override {
    return Inner().FindFirst(pattern, mask, rec);
  }
  int FindNext(SearchRec& rec) override { return Inner().FindNext(rec); }
  void FindClose(SearchRec& rec) override { Inner().FindClose(rec); }
  std::int64_t DiskSize(char drive) override { return Inner().DiskSize(drive); }
  std::string GetCurrentDir() override { return Inner().GetCurrentDir(); }
  std::string GetDriveDir(char drive) override { return Inner().GetDriveDir(drive); }
  bool SetCurrentDir(const std::string& path) override { return Inner().SetCurrentDir(path); }
  std::string ProgramPath() override { return Inner().ProgramPath(); }
  bool GetFileIdentity(const std::string& path, FileIdentity& id) override {
    return Inner().GetFileIdentity(path, id);
  }

 protected:
  // The service the calls go to. Each call forwarded above asks for it exactly once, so a
  // wrapper that only watches the traffic (counting every call) overrides this alone.
  virtual FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace platform
