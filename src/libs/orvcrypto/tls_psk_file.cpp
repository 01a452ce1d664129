// Reading the pre-shared key from its file: the first line as hexadecimal
// text of 32 to 512 digits. The text and any partly decoded key are wiped on
// every path, so that the key lingers nowhere but in the loaded state.
#include "tls_internal.h"

#include <mbedtls/platform_util.h>

#include <cerrno>
#include <cstring>

#include "orvcommon.h"
#include "orvlog.h"

namespace
{

constexpr size_t psk_min_digits = 32;
constexpr size_t psk_max_digits = 512;
// The first line is read up to this many characters: enough to tell a key
// that is too long from one that fits.
constexpr size_t psk_line_max = psk_max_digits + 2;

int hex_value(char c)
{
	if ('0' <= c && c <= '9')
		return c - '0';

	if ('a' <= c && c <= 'f')
		return c - 'a' + 10;

	if ('A' <= c && c <= 'F')
		return c - 'A' + 10;

	return -1;
}

// Wipes a buffer when it goes out of scope.
class wipe_on_exit
{
public:
	wipe_on_exit(void* data, size_t size) : data_(data), size_(size) {}
	~wipe_on_exit() { mbedtls_platform_zeroize(data_, size_); }
	wipe_on_exit(const wipe_on_exit&) = delete;
	wipe_on_exit& operator=(const wipe_on_exit&) = delete;

private:
	void* data_;
	size_t size_;
};

}  // namespace

int tls_hex_to_bytes(const char* text, size_t text_length, unsigned char* bytes, size_t size, size_t& length)
{
	length = 0;

	if (0 != text_length % 2 || text_length / 2 > size)
		return FAIL;

	for (size_t i = 0; i < text_length; i += 2)
	{
		int high = hex_value(text[i]), low = hex_value(text[i + 1]);

		if (0 > high || 0 > low)
		{
			mbedtls_platform_zeroize(bytes, length);
			length = 0;
			return FAIL;
		}

		bytes[length++] = static_cast<unsigned char>(high << 4 | low);
	}

	return SUCCEED;
}

int tls_read_psk_file(const char* path, unsigned char* psk, size_t& length, std::string& error)
{
	char line[psk_line_max + 1];
	wipe_on_exit wipe_line(line, sizeof(line));
	int fd = orv_fd_open_read(path);

	length = 0;

	if (0 > fd)
	{
		error = orv_format("cannot open file \"%s\": %s", path, orv_errno_text(errno));
		return FAIL;
	}

	// Up to psk_line_max characters of the first line.
	size_t got = 0;
	int64_t n = 0;

	while (got < psk_line_max && nullptr == std::memchr(line, '\n', got) &&
			0 < (n = orv_fd_read(fd, line + got, psk_line_max - got)))
	{
		got += static_cast<size_t>(n);
	}

	if (0 == got)
	{
		orv_fd_close(fd);
		error = orv_format("cannot read from file \"%s\" or file empty", path);
		return FAIL;
	}

	if (0 != orv_fd_close(fd))
	{
		error = orv_format("cannot close file \"%s\": %s", path, orv_errno_text(errno));
		return FAIL;
	}

	line[got] = '\0';

	size_t digits = std::strcspn(line, "\r\n");

	if (0 == digits)
	{
		error = orv_format("file \"%s\" is empty", path);
		return FAIL;
	}

	if (psk_min_digits > digits)
	{
		error = orv_format("PSK in file \"%s\" is too short. Minimum is %d hex-digits", path,
				static_cast<int>(psk_min_digits));
		return FAIL;
	}

	if (psk_max_digits < digits)
	{
		error = orv_format("PSK in file \"%s\" is too long. Maximum is %d hex-digits", path,
				static_cast<int>(psk_max_digits));
		return FAIL;
	}

	if (SUCCEED != tls_hex_to_bytes(line, digits, psk, TLS_PSK_FILE_MAX_BYTES, length))
	{
		error = orv_format("invalid PSK in file \"%s\"", path);
		return FAIL;
	}

	// A longer key would pass here and then fail every handshake: the TLS
	// library takes no more than this.
	if (TLS_PSK_MAX_BYTES < length)
	{
		mbedtls_platform_zeroize(psk, length);
		length = 0;
		error = orv_format("PSK in file \"%s\" is too long for the TLS library. Maximum is %d hex-digits", path,
				static_cast<int>(2 * TLS_PSK_MAX_BYTES));
		return FAIL;
	}

	return SUCCEED;
}
