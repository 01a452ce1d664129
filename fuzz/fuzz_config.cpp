// Configuration text: the input is written to a file that the reader reads
// against a table with one row of every value type. A failed read must come
// with its message. Inputs with an Include directive are skipped (it would
// read files of this machine); the include value's split is fuzzed directly
// instead.
#include "cfg_internal.h"
#include "orvconf.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The file the input is written to, removed when the process ends.
struct temp_file
{
	std::string path;

	temp_file()
	{
		char name[] = "/tmp/orv-fuzz-config-XXXXXX";
		const int fd = mkstemp(name);

		if (-1 == fd)
			std::exit(2);
		close(fd);
		path = name;
	}
	~temp_file() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const temp_file temp;
	const std::string& path = temp.path;
	const std::string_view text(reinterpret_cast<const char*>(data), size);

	for (const cfg_path_style style : {cfg_path_style::posix, cfg_path_style::windows})
	{
		cfg_include_path include;
		std::string error;

		(void)cfg_split_include(text, style, include, error);
	}
	(void)cfg_match_pattern(text.substr(0, text.size() / 2), text.substr(text.size() / 2));

	if (std::string_view::npos != text.find("Include"))
		return 0;

	FILE* file = fopen(path.c_str(), "wb");

	if (nullptr == file)
		std::exit(2);
	fwrite(data, 1, size, file);
	fclose(file);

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

		// Without Include no directory is listed, so every failure has a message.
		if (SUCCEED != cfg_read_file(path.c_str(), table, ORV_CFG_FILE_REQUIRED, strictness, error) &&
				error.empty())
		{
			__builtin_trap();
		}
	}

	return 0;
}
