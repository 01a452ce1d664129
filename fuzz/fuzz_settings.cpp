// Configuration values that have their own syntax, each line of the input
// read as each of them: a ServerActive list, an Alias, a UserParameter (and
// the command line that a request's parameters make of it), a PSK in
// hexadecimal, the certificate issuer and subject checks (four fields split
// at tabs), a PerfCounter definition and a counter path (which, once split,
// must build again into a path that splits the same), and the whole input as
// a PSK file. A value that is refused must
// come with its message; one that is taken must hold together.
#include "active_server_list.h"
#include "orvcommon.h"
#include "orv_perf_collector.h"
#include "orvcrypto.h"
#include "orvsysinfo.h"
#include "tls_internal.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

// The file the whole input is written to as a PSK file, removed at the end.
struct temp_file
{
	std::string path;

	temp_file()
	{
		char name[] = "/tmp/orv-fuzz-settings-XXXXXX";
		const int fd = mkstemp(name);

		if (-1 == fd)
			std::exit(2);
		close(fd);
		path = name;
	}
	~temp_file() { unlink(path.c_str()); }
};

void server_active(const std::string& line)
{
	std::vector<active_server> servers;
	std::string error;

	if (SUCCEED != parse_active_servers(line.c_str(), servers, error))
	{
		check(!error.empty());
		return;
	}
	for (size_t i = 0; i < servers.size(); i++)
	{
		check(!servers[i].host.empty());
		for (size_t j = 0; j < i; j++)
			check(servers[i].host != servers[j].host || servers[i].port != servers[j].port);
	}
}

void alias(const std::string& line)
{
	std::string name, key, error;

	if (SUCCEED == orv_alias_parse(line.c_str(), name, key, error))
		check(!name.empty() && !key.empty() && name.size() + key.size() < line.size());
	else
		check(!error.empty());
}

// Adds the line as a user parameter to an empty table, then expands its
// command with the parameters of next as a request.
void user_parameter(const std::string& line, const std::string& next)
{
	std::string message;

	orv_metrics_release();
	if (SUCCEED != orv_user_param_add_value(line.c_str(), message))
	{
		check(!message.empty());
		return;
	}
	check(1 == orv_metrics().size());

	const orv_metric& metric = orv_metrics().front();
	orv_item_request request;
	std::string out, error;

	check(0 != (metric.flags & METRIC_FLAG_USER) && metric.test_params.has_value());
	if (SUCCEED == orv_parse_item_request(next.c_str(), request) &&
			SUCCEED != orv_expand_user_command(metric.test_params->c_str(), request, out, error))
	{
		check(!error.empty());
	}
	orv_metrics_release();
}

void psk_hex(const std::string& line)
{
	unsigned char bytes[512];
	size_t length = 0;

	if (SUCCEED == tls_hex_to_bytes(line.c_str(), line.size(), bytes, sizeof(bytes), length))
		check(2 * length == line.size() && length <= sizeof(bytes));
}

void cert_names(const std::string& line)
{
	std::string fields[4];
	size_t at = 0;

	for (std::string& field : fields)
	{
		const size_t tab = line.find('\t', at);

		field = line.substr(std::min(at, line.size()), tab == std::string::npos ? std::string::npos : tab - at);
		at = tab == std::string::npos ? line.size() : tab + 1;
	}

	std::string error;

	if (SUCCEED != orv_tls_check_names(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
			fields[3].c_str(), error))
	{
		check(!error.empty());
	}
}

bool same(const orv_counter_path_elements& a, const orv_counter_path_elements& b)
{
	return a.machine == b.machine && a.object == b.object && a.instance == b.instance &&
			a.has_instance == b.has_instance && a.counter == b.counter;
}

void perf_counter(const std::string& line)
{
	std::string error;

	if (SUCCEED != orv_perf_counters_load({line}, error))
		check(!error.empty());
	orv_aliases_free();

	orv_counter_path_elements elements, again;
	std::string path;

	if (SUCCEED == orv_parse_counter_path(line, elements) && SUCCEED == make_counter_path(elements, path))
	{
		check(path.size() <= 2047);
		check(SUCCEED == orv_parse_counter_path(path, again) && same(elements, again));
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const temp_file temp;

	const std::string_view input(reinterpret_cast<const char*>(data), size);
	std::vector<std::string> lines;

	for (std::string_view rest = input; !rest.empty();)
	{
		const size_t end = rest.find('\n');

		lines.emplace_back(rest.substr(0, end));
		rest = std::string_view::npos == end ? std::string_view() : rest.substr(end + 1);
	}

	for (size_t i = 0; i < lines.size(); i++)
	{
		// The values are NUL-terminated texts.
		const std::string line = lines[i].substr(0, lines[i].find('\0'));
		const std::string next = i + 1 < lines.size() ? lines[i + 1].substr(0, lines[i + 1].find('\0')) : "";

		server_active(line);
		alias(line);
		user_parameter(line, next);
		psk_hex(line);
		cert_names(line);
		perf_counter(line);
	}

	FILE* file = fopen(temp.path.c_str(), "wb");

	if (nullptr == file)
		std::exit(2);
	fwrite(data, 1, size, file);
	fclose(file);

	unsigned char psk[1024];
	size_t length = 0;
	std::string error;

	if (SUCCEED != tls_read_psk_file(temp.path.c_str(), psk, length, error))
		check(!error.empty());

	return 0;
}
