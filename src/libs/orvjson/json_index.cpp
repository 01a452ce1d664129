// Looking up where a container of a parsed text ends, in the index that its
// validation recorded.
#include <algorithm>

#include "json_internal.h"
#include "orvjson.h"

const char* json_index_closing(const orv_json_index& index, const char* pos)
{
	// Only positions inside the indexed text have an answer here; anything
	// else is scanned by the caller.
	if (pos < index.text || static_cast<size_t>(pos - index.text) >= index.length)
		return nullptr;

	const uint32_t offset = static_cast<uint32_t>(pos - index.text);
	const auto& containers = index.containers;
	size_t at = index.hint.load(std::memory_order_relaxed);

	// A walk asks for the same container twice (open it, step past it), then
	// for the next one, which usually comes right after it in the entries.
	if (at >= containers.size() || containers[at].start != offset)
	{
		if (at + 1 < containers.size() && containers[at + 1].start == offset)
		{
			at++;
		}
		else
		{
			const auto found = std::lower_bound(containers.begin(), containers.end(), offset,
					[](const orv_json_index::container& c, uint32_t wanted) { return c.start < wanted; });

			if (containers.end() == found || found->start != offset)
				return nullptr;
			at = static_cast<size_t>(found - containers.begin());
		}
		index.hint.store(at, std::memory_order_relaxed);
	}
	return index.text + containers[at].end;
}
