#pragma once

#include <string>
#include <vector>

namespace varonel {

// The folder the updater replaces files in. Every name the update server sends is resolved here and must stay
// inside the folder, symbolic links followed; the system calls that can refuse are virtual so that tests make them
// refuse.
class ProgramFolder {
 public:
  // folder: the program folder (absolute or relative); it is resolved once, symbolic links followed.
  explicit ProgramFolder(const std::string& folder);
  virtual ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The resolved folder without a trailing separator; empty when the folder does not exist.
  const std::string& path() const { return m_path; }

  struct Resolved {
    std::string path;   // the file's resolved path inside the folder
    std::string error;  // why the name was refused; empty when it was not
    bool ok() const { return error.empty(); }
  };
  // Resolves a name relative to the folder. Refused: an empty or absolute name, a ".." component, and any name
  // whose existing part resolves outside the folder after following symbolic links. The file itself need not exist;
  // its parent folder must.
  Resolved resolve(const std::string& name) const;
  // Whether the name resolves inside the folder to an existing regular file.
  bool isRegularFile(const std::string& name) const;

  // Whether this process may create and rename files in the folder.
  virtual bool writable() const;
  // rename(2); returns 0 or the errno.
  virtual int renameFile(const std::string& from, const std::string& to);

  enum class LockResult { Taken, Busy, Failed };
  // One updater at a time: takes the lock file ".update.lock" of the folder until this object goes; Busy when
  // another updater holds it. error tells why on Busy and Failed.
  LockResult lock(std::string& error);

 private:
  std::string m_path;
  int m_lockFd = -1;
};

// The downloads of one update, each in an exclusively created ".tmp" file beside its target, replacing their
// targets all together or not at all. Whatever was not committed is removed when the object goes.
class StagedFiles {
 public:
  explicit StagedFiles(ProgramFolder& folder) : m_folder(folder) {}
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Creates target + ".tmp" (target: a resolved path) for writing, never following or reusing an existing file: a
  // ".tmp" left by an interrupted run is removed first. Returns the descriptor (owned by this object), or -1 with
  // error set.
  int create(const std::string& target, std::string& error);
  // Flushes and closes every file created; false with error when the data did not reach the disk.
  bool close(std::string& error);
  // Replaces each target by its ".tmp" with one rename. A replaced file keeps the mode of the file it replaces
  // (new files get 0644); executable (0755-like) is the target equal to mainTarget. When a rename is refused the
  // files already replaced are put back, every ".tmp" is removed, and error tells which file failed.
  bool commit(const std::string& mainTarget, std::string& error);
  // Removes every ".tmp" not committed.
  void discard();

  std::size_t count() const { return m_files.size(); }

 private:
  struct File {
    std::string target;
    int fd = -1;
  };
  ProgramFolder& m_folder;
  std::vector<File> m_files;
};

}  // namespace varonel
