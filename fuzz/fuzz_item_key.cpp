// Item keys: splitting, parsing, counting and copying parameters, and the
// cursor walk over a key. The routines must agree with one another.
#include "orvsysinfo.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

void exercise_params(const char* raw)
{
	const int count = orv_count_key_params(raw);

	check(count >= 0);

	// One past the last parameter must fail too.
	for (int n = 1; n <= count + 1 && n <= 300; n++)
	{
		const auto dup = orv_dup_key_param(raw, n);

		if (!dup)
			continue;
		// A malformed text (count 0) may still give the parameters before
		// the fault: later parameters are not examined.
		check(n <= count || 0 == count);

		char small[8];

		if (SUCCEED == orv_copy_key_param(raw, n, small, sizeof(small)))
			check(0 == std::strcmp(small, dup->c_str()) && dup->size() < sizeof(small));
		else
			check(dup->size() >= sizeof(small) || nullptr != std::memchr(dup->data(), '\0', dup->size()));

		std::string big(dup->size() + 1, 'x');

		check(SUCCEED == orv_copy_key_param(raw, n, big.data(), big.size()));
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::string name, raw;

	if (orv_key_form::with_params == orv_split_item_key(text.c_str(), name, raw))
		exercise_params(raw.c_str());

	exercise_params(text.c_str());

	orv_item_request request;
	const int parsed = orv_parse_item_request(text.c_str(), request);

	// A key with a parameter block parses exactly when its parameters can be
	// counted and are not more than a request holds.
	if (orv_key_form::with_params == orv_split_item_key(text.c_str(), name, raw))
	{
		const int count = orv_count_key_params(raw.c_str());

		check((SUCCEED == parsed) == (0 < count && count <= ORV_ITEM_PARAMS_MAX));
	}

	if (SUCCEED == parsed)
	{
		check(!request.key.empty());
		for (int i = 0; i < request.param_count(); i++)
			(void)orv_item_param_is_default(request, i);
	}
	else
	{
		check(request.key.empty() && 0 == request.param_count());
	}

	const char* cursor = text.c_str();

	if (SUCCEED == orv_skip_item_key(cursor))
		check(cursor > text.c_str() && cursor <= text.c_str() + std::strlen(text.c_str()));
	else
		check(cursor >= text.c_str() && cursor <= text.c_str() + std::strlen(text.c_str()));

	return 0;
}
