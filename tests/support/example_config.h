// Checks of the example configuration files in conf/ against a program's
// parameter table: every commented-out parameter line ("#Name=value") is
// switched on and the file is read with the product's own parser.
#ifndef TESTS_SUPPORT_EXAMPLE_CONFIG_H
#define TESTS_SUPPORT_EXAMPLE_CONFIG_H

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <variant>

#include "orvcommon.h"
#include "orvconf.h"

struct example_config
{
	std::string text;              // the file with every parameter line switched on, Include left out
	std::set<std::string> names;   // the parameter names the file sets, Include included
};

inline example_config read_example_config(const std::string& file_name)
{
	std::ifstream in(std::filesystem::path(ORV_CONF_DIR) / file_name, std::ios::binary);
	EXPECT_TRUE(in.good()) << "cannot open " << ORV_CONF_DIR << "/" << file_name;

	static const std::regex parameter_line("^#([A-Za-z]+)=(.*)$");
	example_config example;
	std::string line;

	while (std::getline(in, line))
	{
		if (!line.empty() && '\r' == line.back())
			line.pop_back();

		std::smatch match;

		if (!std::regex_match(line, match, parameter_line))
			continue;

		example.names.insert(match[1]);

		// The parser resolves Include itself; the paths named in the example
		// exist only on an administrator's host.
		if ("Include" != match[1])
			example.text += line.substr(1) + "\n";
	}

	return example;
}

// Reads the example with the table strictly (a name the program does not
// know ends the test process with the parser's message) and expects every
// row of the table to have been set by the file.
inline void expect_example_covers_table(const std::string& file_name, std::span<const cfg_parameter> table)
{
	const example_config example = read_example_config(file_name);
	std::set<std::string> table_names;

	for (const cfg_parameter& row : table)
	{
		table_names.insert(row.name);
		std::visit([](auto destination) {
			using type = std::remove_pointer_t<decltype(destination)>;
			if constexpr (std::is_same_v<type, int>)
				*destination = INT_MIN;
			else if constexpr (std::is_same_v<type, uint64_t>)
				*destination = UINT64_MAX;
		}, row.destination);
	}

	for (const std::string& name : example.names)
	{
		EXPECT_TRUE("Include" == name || table_names.contains(name))
				<< file_name << " names " << name << ", which the program does not accept";
	}

	const std::filesystem::path path = std::filesystem::temp_directory_path() / ("orv_example_" + file_name);
	std::ofstream(path, std::ios::binary) << example.text;
	std::string error;
	EXPECT_EQ(SUCCEED, cfg_read_file(path.string().c_str(), table, ORV_CFG_FILE_REQUIRED, ORV_CFG_STRICT, error))
			<< error;
	std::filesystem::remove(path);

	for (const cfg_parameter& row : table)
	{
		// a row that keeps nothing is set when the file names it
		const bool set = std::visit([&](auto destination) {
			using type = std::remove_pointer_t<decltype(destination)>;
			if constexpr (std::is_null_pointer_v<type>)
				return example.names.contains(row.name);
			else if constexpr (std::is_same_v<type, int>)
				return INT_MIN != *destination;
			else if constexpr (std::is_same_v<type, uint64_t>)
				return UINT64_MAX != *destination;
			else if constexpr (std::is_same_v<type, std::vector<std::string>>)
				return !destination->empty();
			else
				return destination->has_value();
		}, row.destination);

		EXPECT_TRUE(set) << file_name << " does not list " << row.name;
	}
}

#endif
