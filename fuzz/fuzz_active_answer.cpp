// The active server's list of checks: the input is a previous answer and a
// new one, separated by the first NUL byte, applied in turn to one thread's
// list, as two refreshes are. After each, the list and its index by the
// server's key must agree: one record per key, each found under its own key.
// The new answer is also read as the server's answer to an upload of values.
#include "active_checks.h"
#include "value_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

int64_t fixed_now()
{
	return 1700000000;
}

std::vector<std::string> keys_of(const active_checks_state& st)
{
	std::vector<std::string> keys;

	for (const auto& metric : st.metrics)
		keys.push_back(metric->key_orig);
	return keys;
}

void check_list(const active_checks_state& st)
{
	std::unordered_set<std::string> keys;

	check(st.metrics.size() == st.metrics_by_key.size());
	for (const auto& metric : st.metrics)
	{
		check(nullptr != metric);
		check(keys.insert(metric->key_orig).second);

		const auto found = st.metrics_by_key.find(metric->key_orig);

		check(st.metrics_by_key.end() != found && metric.get() == found->second);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string_view input(reinterpret_cast<const char*>(data), size);
	const size_t split = input.find('\0');
	const std::string previous(input.substr(0, split));
	const std::string next(std::string_view::npos == split ? std::string_view() : input.substr(split + 1));

	active_checks_settings settings;

	settings.hostname = "fuzz-host";
	settings.now = fixed_now;

	active_checks_state st(settings);

	// An upload's answer counts only as a JSON object.
	orv_json_span span;

	if (SUCCEED == check_response(next.c_str()))
		check(SUCCEED == orv_json_parse_text(next.c_str(), span));

	init_active_metrics(st);
	for (const std::string* answer : {&previous, &next})
	{
		const std::vector<std::string> before = keys_of(st);

		// A refused or broken answer keeps the list as it was.
		if (SUCCEED != parse_list_of_checks(st, answer->c_str(), "192.0.2.1", 10051))
			check(before == keys_of(st));
		check_list(st);
	}
	free_active_metrics(st);
	check(st.metrics.empty() && st.metrics_by_key.empty());

	return 0;
}
