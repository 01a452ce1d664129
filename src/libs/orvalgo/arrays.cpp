// Out-of-line parts of the vectors.
#include "orvalgo.h"

#include <cstdlib>

#include "orvlog.h"

// Ends the process on a bad vector index, and keeps owned texts together with a pointer list
// derived from them on request.
void orv_array_bad_index(int index)
{
	orv_log(LOG_LEVEL_CRIT, "removing a non-existent element at index %d", index);
	std::exit(EXIT_FAILURE);
}

const char* const* orv_text_array::data() const
{
	// Rebuilt on every call, since adding a text can move the strings and leave old pointers
	// dangling.
	pointers_.clear();

	for (const std::string& text : texts_)
		pointers_.push_back(text.c_str());

	pointers_.push_back(nullptr);

	return pointers_.data();
}

void orv_text_array_init(orv_text_array& array)
{
	array.texts_.clear();
	array.pointers_.clear();
}

void orv_text_array_add(orv_text_array& array, std::string_view text)
{
	array.texts_.emplace_back(text);
}

void orv_text_array_free(orv_text_array& array)
{
	array.texts_ = {};
	array.pointers_ = {};
}
