// vfs.file.cksum and vfs.file.md5sum: checksums of a whole file.
#include "file_metrics.h"

#include "file_item_util.h"
#include "item_checks.h"

#include <mbedtls/md5.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
// The CRC-32 table of the polynomial 0x04C11DB7, most significant bit first.
constexpr std::array<uint32_t, 256> make_crc_table()
{
	std::array<uint32_t, 256> table{};

	for (uint32_t i = 0; i < 256; i++)
	{
		uint32_t crc = i << 24;

		for (int bit = 0; bit < 8; bit++)
			crc = 0 != (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;

		table[i] = crc;
	}

	return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

inline uint32_t crc_feed(uint32_t crc, unsigned char byte)
{
	return (crc << 8) ^ crc_table[(crc >> 24) ^ byte];
}

// Checks the parameters and opens the file; FAIL with the message set.
int open_checked(const orv_item_request& request, file_item_fd& file, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 1, result))
		return FAIL;

	return file.open(orv_item_param(request, 0), result);
}

// Reads the whole file in blocks, handing each to feed, with a time check
// after opening and after each block. FAIL with the message set.
template <typename Feed>
int read_blocks(const file_item_fd& file, const file_item_budget& budget, orv_metric_result& result, Feed feed)
{
	if (budget.exceeded(result))
		return FAIL;

	std::vector<unsigned char> block(ORV_FILE_BLOCK_SIZE);
	int64_t n;

	while (0 < (n = orv_fd_read(file.get(), block.data(), block.size())))
	{
		if (budget.exceeded(result))
			return FAIL;

		feed(block.data(), static_cast<size_t>(n));
	}

	if (0 > n)
	{
		orv_result_set_msg(result, "Cannot read from file.");
		return FAIL;
	}

	return SUCCEED;
}

class md5_context
{
public:
	md5_context() { mbedtls_md5_init(&ctx_); }
	~md5_context() { mbedtls_md5_free(&ctx_); }
	md5_context(const md5_context&) = delete;
	md5_context& operator=(const md5_context&) = delete;
	mbedtls_md5_context* get() { return &ctx_; }

private:
	mbedtls_md5_context ctx_;
};
}  // namespace

int orv_vfs_file_cksum(const orv_item_request& request, orv_metric_result& result)
{
	file_item_budget budget;
	file_item_fd file;

	if (SUCCEED != open_checked(request, file, result))
		return METRIC_FAIL;

	uint32_t crc = 0;
	uint64_t length = 0;

	if (SUCCEED != read_blocks(file, budget, result, [&](const unsigned char* data, size_t size) {
			for (size_t i = 0; i < size; i++)
				crc = crc_feed(crc, data[i]);
			length += size;
		}))
	{
		return METRIC_FAIL;
	}

	// The length follows, least significant octet first; none for an empty
	// file.
	for (; 0 != length; length >>= 8)
		crc = crc_feed(crc, static_cast<unsigned char>(length & 0xff));

	orv_result_set_uint(result, static_cast<uint32_t>(~crc));
	return METRIC_OK;
}

int orv_vfs_file_md5sum(const orv_item_request& request, orv_metric_result& result)
{
	file_item_budget budget;
	file_item_fd file;

	if (SUCCEED != open_checked(request, file, result))
		return METRIC_FAIL;

	md5_context md5;
	bool hashed = 0 == mbedtls_md5_starts_ret(md5.get());

	if (SUCCEED != read_blocks(file, budget, result, [&](const unsigned char* data, size_t size) {
			hashed = hashed && 0 == mbedtls_md5_update_ret(md5.get(), data, size);
		}))
	{
		return METRIC_FAIL;
	}

	unsigned char digest[16];

	if (!hashed || 0 != mbedtls_md5_finish_ret(md5.get(), digest))
	{
		orv_result_set_msg(result, "Cannot read from file.");
		return METRIC_FAIL;
	}

	std::string hex;

	for (unsigned char byte : digest)
		orv_format_append(hex, "%02x", byte);

	orv_result_set_str(result, hex);
	return METRIC_OK;
}
