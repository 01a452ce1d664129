// The file-system calls of log file monitoring, one implementation per
// platform. Files are opened read-only and shared for reading, writing and
// deletion, so the application that writes and rotates a log is never
// blocked by the agent.
#ifndef ORVANE_AGENT_LOGFILES_OS_H
#define ORVANE_AGENT_LOGFILES_OS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Separator of the directory part of a logrt[] path.
extern const char logfile_path_separator;

struct logfile_status
{
	bool regular = false;
	bool directory = false;
	uint64_t size = 0;
	int64_t mtime = 0;  // seconds since the epoch
	int mtime_ns = 0;   // part below the second
};

// Status of a path. FAIL with the system's error text.
int logfile_stat(const char* path, logfile_status& status, std::string& error);

// True when path names an existing directory.
bool logfile_is_directory(const char* path);

// Names in a directory (path ends with the separator), "." and ".."
// included where the system lists them.
enum class logfile_dir_step
{
	open,
	close
};

int logfile_list_directory(const char* path, std::vector<std::string>& names, logfile_dir_step& failed_step,
		std::string& error);

// How files of the volume of path are identified (LOGFILE_ID_*). FAIL with
// the whole message.
int logfile_volume_id_mode(const char* path, int& mode, std::string& error);

// One open file. Closed by close() or, without reporting, by the
// destructor.
class logfile_reader
{
public:
	logfile_reader() = default;
	~logfile_reader();
	logfile_reader(const logfile_reader&) = delete;
	logfile_reader& operator=(const logfile_reader&) = delete;

	// FAIL with the system's error text.
	int open(const char* path, std::string& error);
	int close(std::string& error);
	bool is_open() const;

	// Bytes read (0 at the end), or -1 with the error text.
	int64_t read(void* buf, size_t size, std::string& error);
	// The new position, or -1 with the error text.
	int64_t seek(uint64_t position, std::string& error);
	// Status of the open file, as logfile_stat() gives it for its path.
	// FAIL with the system's error text.
	int status(logfile_status& status, std::string& error);

	// The file's identity under a file_id_mode (LOGFILE_ID_*). FAIL with the
	// whole message; an unknown mode is an impossible state.
	int identity(const char* path, int file_id_mode, uint64_t& dev, uint64_t& ino_lo, uint64_t& ino_hi,
			std::string& error);

private:
	intptr_t handle_ = -1;
};

#endif
