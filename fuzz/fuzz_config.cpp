// Configuration text: the input is a top file and up to two more files,
// separated by NUL bytes, written as main.conf, inc1.conf and inc2.conf in a
// scratch folder that is the working folder, then read against a table with
// one row of every value type. Include directives name files of that folder
// (a relative name, a pattern such as "*.conf", or the folder "."); inputs
// whose Include lines could reach out of it (a "/" or "..") are skipped. A
// failed read must come with its message, unless an Include named a folder
// that could not be listed. The include value's split is fuzzed directly
// too. The target changes its working folder: give it the corpus folders
// by their full paths.
#include "cfg_internal.h"
#include "orvconf.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_FILES = 3;

// The scratch folder, made the working folder; removed when the process ends.
struct scratch_folder
{
	std::string path;

	scratch_folder()
	{
		char name[] = "/tmp/orv-fuzz-config-XXXXXX";

		if (nullptr == mkdtemp(name) || 0 != chdir(name))
			std::exit(2);
		path = name;
	}
	~scratch_folder()
	{
		for (int i = 0; i < MAX_FILES; i++)
			unlink(file_name(i).c_str());
		if (0 == chdir("/"))
			rmdir(path.c_str());
	}

	static std::string file_name(int i) { return 0 == i ? "main.conf" : "inc" + std::to_string(i) + ".conf"; }
};

// True when some line naming Include could name something outside the folder.
bool include_reaches_out(std::string_view text)
{
	for (size_t at = text.find("Include"); std::string_view::npos != at; at = text.find("Include", at + 1))
	{
		const size_t start = text.find_last_of("\n", at);
		const size_t begin = std::string_view::npos == start ? 0 : start + 1;
		const std::string_view line = text.substr(begin, text.find('\n', at) - begin);

		if (std::string_view::npos != line.find('/') || std::string_view::npos != line.find(".."))
			return true;
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const scratch_folder folder;
	const std::string_view text(reinterpret_cast<const char*>(data), size);

	for (const cfg_path_style style : {cfg_path_style::posix, cfg_path_style::windows})
	{
		cfg_include_path include;
		std::string error;

		(void)cfg_split_include(text, style, include, error);
	}
	(void)cfg_match_pattern(text.substr(0, text.size() / 2), text.substr(text.size() / 2));

	if (include_reaches_out(text))
		return 0;

	std::string_view rest = text;

	for (int i = 0; i < MAX_FILES; i++)
	{
		const size_t end = rest.find('\0');
		const std::string_view part = rest.substr(0, end);
		FILE* file = fopen(scratch_folder::file_name(i).c_str(), "wb");

		if (nullptr == file)
			std::exit(2);
		fwrite(part.data(), 1, part.size(), file);
		fclose(file);
		rest = std::string_view::npos == end ? std::string_view() : rest.substr(end + 1);
	}

	const bool includes = std::string_view::npos != text.find("Include");
	int number = 0;
	uint64_t big = 0;
	std::optional<std::string> text_value, list_value, mandatory_value;
	std::vector<std::string> many;
	const cfg_parameter table[] = {
		{"Number", &number, TYPE_INT, PARM_OPT, 1, 1000},
		{"Big", &big, TYPE_UINT64, PARM_OPT, 0, 0},
		{"Text", &text_value, TYPE_STRING, PARM_OPT, 0, 0},
		{"List", &list_value, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"Many", &many, TYPE_MULTISTRING, PARM_OPT, 0, 0},
		{"Text", &mandatory_value, TYPE_STRING, PARM_MAND, 0, 0},
	};

	for (const int strictness : {ORV_CFG_NOT_STRICT, ORV_CFG_STRICT})
	{
		std::string error;

		// Only a folder that an Include names can fail to be listed without
		// a message.
		if (SUCCEED != cfg_read_file("main.conf", table, ORV_CFG_FILE_REQUIRED, strictness, error) &&
				error.empty() && !includes)
		{
			__builtin_trap();
		}
	}

	return 0;
}
