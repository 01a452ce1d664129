// Reading a system table whose size is only known by asking: the table can
// grow between the call that gives its size and the call that fills it (a
// busy host opens and closes connections all the time), so it is asked for
// again, with some room to spare, a bounded number of times.
#ifndef ORVSYSINFO_WINSYS_GROWING_TABLE_H
#define ORVSYSINFO_WINSYS_GROWING_TABLE_H

#include <cstdint>
#include <vector>

constexpr int orv_growing_table_attempts = 8;

// Calls fill(data, &size) with size the buffer's size in bytes; fill returns
// insufficient and sets size to what it needs when the buffer is too small.
// The last code of fill: insufficient only when the table outgrew every
// attempt. The buffer is 8-byte aligned.
template <typename Size, typename Code, typename Fill>
Code orv_read_growing_table(std::vector<uint64_t>& buffer, Code insufficient, Fill fill)
{
	Size size = 1024;
	Code rc = insufficient;

	for (int attempt = 0; attempt < orv_growing_table_attempts && insufficient == rc; attempt++)
	{
		// After the first answer, a quarter more than asked for.
		const Size wanted = 0 == attempt ? size : size + size / 4;

		buffer.assign(wanted / sizeof(uint64_t) + 1, 0);
		size = static_cast<Size>(buffer.size() * sizeof(uint64_t));
		rc = fill(static_cast<void*>(buffer.data()), &size);
	}

	return rc;
}

#endif
