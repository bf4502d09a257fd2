// The file layer of the working directory.
//
// Every byte the program reads or writes passes through a FileSystem, so
// tests can run in a scratch folder and inject failures (a create that is
// refused, a write that stops half-way) without touching permissions.
// Every call returns a Status naming the file and carrying the errno value:
// a Create error, an Open error, a Read error or a Write error by the call.
#ifndef BIBCOUPLE_TABLESTORE_FILE_SYSTEM_H_
#define BIBCOUPLE_TABLESTORE_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tablestore/status.h"

namespace bib {

struct Date {
  int year = 2000;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
};

class File {
 public:
  explicit File(std::string name) : name_(std::move(name)) {}
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The name the file was created or opened by; failures name it.
  const std::string& name() const { return name_; }

  // Reads up to n bytes at `offset`; *got receives the count, short only at
  // the end of the file. A failure is a Read error.
  virtual Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at `offset`, or fails with a Write error.
  Status WriteAt(uint64_t offset, const void* buf, size_t n) {
    size_t written = 0;
    return WriteAt(offset, buf, n, &written);
  }
  // As above; *written receives how many bytes from the start of `buf`
  // reached the file: n, or fewer when the write failed part-way (a disk
  // that filled up, a file-size limit), so that a table can tell which of
  // its records are on disk in full.
  virtual Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) = 0;
  // Cuts (or extends) the file to `size`; a failure is a Write error.
  virtual Status Truncate(uint64_t size) = 0;
  // A failure is a Read error.
  virtual Status Size(uint64_t* size) = 0;
  // The operating system's descriptor, for reading through a memory map;
  // -1 when the file has none (test doubles), and reads then go through
  // ReadAt only.
  virtual int NativeHandle() const { return -1; }
  // The same file opened a second time, to be written around the page
  // cache (O_DIRECT): the offsets, lengths and addresses of its writes must
  // be multiples of kDirectAlign. Null where the file system, the file or
  // the platform has no such way (and for test doubles).
  virtual std::unique_ptr<File> ReopenAroundCache() { return nullptr; }
  static constexpr size_t kDirectAlign = 4096;
  // Writes n bytes of `source` from `source_offset` at `offset`, as a read
  // of the source and a write here would; bytes the source does not hold
  // are written as blanks. The real file system copies within the kernel.
  virtual Status CopyFrom(File& source, uint64_t source_offset, uint64_t offset, uint64_t n);

 protected:
  File(File&&) = default;
  File& operator=(File&&) = default;
  Status ReadFailure(int err) const { return Status::Failure(FailureKind::kRead, name_, err); }
  Status WriteFailure(int err) const { return Status::Failure(FailureKind::kWrite, name_, err); }

 private:
  std::string name_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates the file empty, replacing an existing one; opened for reading
  // and writing. A failure is a Create error.
  virtual Status Create(const std::string& name, std::unique_ptr<File>* out) = 0;
  // Creates the file empty, opened for reading and writing, only when
  // nothing of that name exists yet: a Create error with the code EEXIST
  // otherwise.
  virtual Status CreateNew(const std::string& name, std::unique_ptr<File>* out);
  // Opens an existing file, for reading or for reading and writing. A
  // failure is an Open error.
  virtual Status Open(const std::string& name, bool writable, std::unique_ptr<File>* out) = 0;
  // Opens a file to be read once from front to back: also a pipe, a FIFO
  // (waiting for its writer, as `cat` does) or a terminal, which Open
  // refuses; a folder is refused with EISDIR. ReadAt must then be called
  // with the offsets in order, each where the last read ended (ESPIPE
  // otherwise). A failure is an Open error. By default, Open.
  virtual Status OpenSequential(const std::string& name, std::unique_ptr<File>* out) {
    return Open(name, false, out);
  }
  // Deletes the file. A failure is a Write error; a missing file gives one
  // with the code ENOENT.
  virtual Status Remove(const std::string& name) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of
  // that name: a reader sees the old file or the new one, never a part. A
  // failure is a Write error naming `to`.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // True when the name is taken in the folder, also by a folder, a FIFO or
  // a device (which Open refuses, so that such a data.txt gets its Open
  // error rather than the prompt for a missing file).
  virtual bool Exists(const std::string& name) = 0;
  // The names of the plain files of the working directory.
  virtual std::vector<std::string> List() = 0;
  // The current local date, for table headers.
  virtual Date Today() = 0;
};

// The real file system, rooted at a directory ("." for the working directory).
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string dir = ".");
  Status Create(const std::string& name, std::unique_ptr<File>* out) override;
  Status CreateNew(const std::string& name, std::unique_ptr<File>* out) override;
  Status Open(const std::string& name, bool writable, std::unique_ptr<File>* out) override;
  Status OpenSequential(const std::string& name, std::unique_ptr<File>* out) override;
  Status Remove(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& name) override;
  std::vector<std::string> List() override;
  Date Today() override;

  const std::string& dir() const { return dir_; }

 private:
  std::string Path(const std::string& name) const;
  std::string dir_;
};

// Forwards every call to another file system; tests override single calls.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& base) : base_(base) {}
  Status Create(const std::string& name, std::unique_ptr<File>* out) override {
    return base_.Create(name, out);
  }
  Status CreateNew(const std::string& name, std::unique_ptr<File>* out) override {
    return base_.CreateNew(name, out);
  }
  Status Open(const std::string& name, bool writable, std::unique_ptr<File>* out) override {
    return base_.Open(name, writable, out);
  }
  Status OpenSequential(const std::string& name, std::unique_ptr<File>* out) override {
    return base_.OpenSequential(name, out);
  }
  Status Remove(const std::string& name) override { return base_.Remove(name); }
  Status Rename(const std::string& from, const std::string& to) override {
    return base_.Rename(from, to);
  }
  bool Exists(const std::string& name) override { return base_.Exists(name); }
  std::vector<std::string> List() override { return base_.List(); }
  Date Today() override { return base_.Today(); }

 protected:
  FileSystem& base_;
};

// A folder read and never changed (export, map, explain read a run's
// folder this way): files open for reading only; creating, removing or
// renaming fails as on a read-only file system.
class ReadOnlyFolder : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  Status Create(const std::string& name, std::unique_ptr<File>*) override {
    return Status::Failure(FailureKind::kCreate, name, EROFS);
  }
  Status CreateNew(const std::string& name, std::unique_ptr<File>*) override {
    return Status::Failure(FailureKind::kCreate, name, EROFS);
  }
  Status Open(const std::string& name, bool, std::unique_ptr<File>* out) override {
    return base_.Open(name, false, out);
  }
  Status Remove(const std::string& name) override {
    return Status::Failure(FailureKind::kWrite, name, EROFS);
  }
  Status Rename(const std::string&, const std::string& to) override {
    return Status::Failure(FailureKind::kWrite, to, EROFS);
  }
};

// A descriptor the process was given (standard input or output) as a file
// read or written once from front to back: ReadAt and WriteAt take the
// offsets in order, each where the last one ended (ESPIPE otherwise). The
// descriptor is not closed. Failures name the file `name`.
std::unique_ptr<File> SequentialFile(int fd, std::string name);

// True when `name` matches `pattern`, in which "*" stands for any run of
// characters; letters compare without regard to case.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// A name with `ext` (".dbf", ".txt", ...) appended when it has no extension.
std::string WithDefaultExtension(const std::string& name, const std::string& ext);

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_FILE_SYSTEM_H_
