// A file system that fails the calls a test asks for, over a real one: the
// tests run as root, so permissions cannot make files fail.
//
//   PosixFileSystem posix(dir.path());
//   FaultyFileSystem fs(posix);
//   fs.create_fault = FaultyFileSystem::Times("matrix.dbf", 1, EACCES);
//   fs.write_fault = FaultyFileSystem::After("cr.dbf", 1, ENOSPC);
//   fs.room["core.dbt"] = 4096;  // then the disk is full
//
// A fault is given the file name and the number of the call of its kind
// (from 1, over all files) and returns an errno value to fail the call
// with, or 0.
#ifndef BIBCOUPLE_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define BIBCOUPLE_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tablestore/file_system.h"

namespace bib::testing {

class FaultyFileSystem : public FileSystemWrapper {
 public:
  using Fault = std::function<int(const std::string& name, int call)>;

  // Fails the first `times` calls on `name`, then lets them through.
  static Fault Times(std::string name, int times, int err);
  // Lets the first `passing` calls on `name` through, then fails every one.
  static Fault After(std::string name, int passing, int err);
  // Fails the n-th call of its kind, whatever the file.
  static Fault Nth(int n, int err);

  using FileSystemWrapper::FileSystemWrapper;

  Fault create_fault, open_fault, read_fault, write_fault;
  // Bytes by which a file can still grow, as on a disk that fills up: a
  // write past them stores what fits and fails with ENOSPC, and so does a
  // cut that would make the file longer; bytes within the file are
  // rewritten freely, and a file cut shorter gives its bytes back.
  std::map<std::string, long long> room;
  // Calls made so far, by kind.
  int creates = 0, opens = 0, reads = 0, writes = 0;
  // Held by every call: the table store writes large files on threads of
  // their own, so calls may come from several threads at once.
  std::mutex mutex;

  Status Create(const std::string& name, std::unique_ptr<File>* out) override;
  Status CreateNew(const std::string& name, std::unique_ptr<File>* out) override;
  Status Open(const std::string& name, bool writable, std::unique_ptr<File>* out) override;

 private:
  class FaultyFile;
  Status Wrap(Status opened, std::unique_ptr<File>* out);
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
