// system.hostname on Windows: the computer name by default, Winsock's host
// name for "host".
#include "../sysinfo_fixture.h"

#include <winsock2.h>
#include <windows.h>

namespace
{

TEST_F(builtin_table, hostname_is_the_computer_name_or_the_socket_host_name)
{
	wchar_t name[256];
	// Holds the buffer's capacity going in and the name's length without the terminator coming
	// out, so it can bound the view below.
	DWORD size = 256;
	ASSERT_NE(0, GetComputerNameW(name, &size));

	orv_metric_result computer;
	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname", 0, computer)) << computer.message;
	EXPECT_EQ(orv_wide_to_utf8(std::wstring_view(name, size)), computer.str_value);

	WSADATA data;
	ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
	char host[256] = {};
	// One byte less than the zeroed buffer, so the name stays terminated. Cleanup comes before the
	// assertion, which would otherwise skip it on failure.
	const int rc = gethostname(host, sizeof(host) - 1);
	WSACleanup();
	ASSERT_EQ(0, rc);

	orv_metric_result by_socket;
	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname[host]", 0, by_socket)) << by_socket.message;
	EXPECT_EQ(host, by_socket.str_value);
}

}  // namespace
