/*
 * Runs the network item handlers against a fake IP helper and compares each error message and
 * value with a literal. The fixture loads the same three interfaces, an address table and a TCP
 * table before each test, and run_item turns a handler and an item key into an outcome. Tests then
 * switch rows or whole tables of the fake to failing and ask again. Those switches stay set until
 * the test resets them, so the order of statements inside a test matters.
 */
#include "../testutil/run_item.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

namespace
{

class netif_items : public testing::Test
{
protected:
	// The framework builds a new fixture object for each test, so rows and failure flags changed
	// in one test do not reach the next.
	winsys_fakes fakes;

	void SetUp() override
	{
		// All eleven counters differ, so a sum can only come out right from the right fields.
		// Packets in are 10 + 2 = 12 and packets out 20 + 6 = 26. Dropped in is 4 + 5 = 9, the
		// discards plus the unknown, while dropped out is the 8 discards alone.
		orv_if_row loopback;
		loopback.index = 1;
		loopback.type = 24;
		loopback.admin_status = 1;
		loopback.name = "Loopback Pseudo-Interface 1";
		loopback.in_octets = 1000;
		loopback.in_ucast = 10;
		loopback.in_nucast = 2;
		loopback.in_errors = 3;
		loopback.in_discards = 4;
		loopback.in_unknown = 5;
		loopback.out_octets = 2000;
		loopback.out_ucast = 20;
		loopback.out_nucast = 6;
		loopback.out_errors = 7;
		loopback.out_discards = 8;

		// The quotes, the backslash and the two-byte UTF-8 character in this name have to survive
		// key parsing, JSON escaping and the plain list, each of which treats them differently.
		orv_if_row ethernet;
		ethernet.index = 7;
		ethernet.type = 6;
		ethernet.admin_status = 0;
		ethernet.name = "Intel(R) \"Gigabit\" \\ Caf\xc3\xa9";
		ethernet.in_octets = 5000000000ULL;  // beyond 32 bits: the newer row's counters

		// Neither the type nor the admin status is one the list has a word for, so both print as
		// "unknown". The row has no address either and can be found by name only.
		orv_if_row odd;
		odd.index = 9;
		odd.type = 53;
		odd.admin_status = 3;
		odd.name = "odd";

		fakes.iphelper.rows = {loopback, ethernet, odd};
		fakes.iphelper.addresses = {{7, "192.168.1.5"}, {1, "127.0.0.1"}, {7, "10.0.0.5"}};
		// Each pair is a state and a port. State 2 is the one counted as listening, so port 80 in
		// state 5 gives 0 and port 10050 gives 1.
		fakes.iphelper.tcp = {{5, 80}, {2, 10050}, {2, 0}};
	}
};

TEST_F(netif_items, counters_by_mode_found_by_name_or_address)
{
	struct
	{
		orv_metric_handler handler;
		const char* key;
		const char* message;
		// Compared only when the item succeeds; the 0 in the failing rows is a filler.
		uint64_t value;
	} const cases[] = {
		{orv_net_if_in, "net.if.in[127.0.0.1]", "", 1000},
		{orv_net_if_in, "net.if.in[Loopback Pseudo-Interface 1,bytes]", "", 1000},
		{orv_net_if_in, "net.if.in[127.0.0.1,packets]", "", 12},
		{orv_net_if_in, "net.if.in[127.0.0.1,errors]", "", 3},
		{orv_net_if_in, "net.if.in[127.0.0.1,dropped]", "", 9},
		{orv_net_if_out, "net.if.out[127.0.0.1]", "", 2000},
		{orv_net_if_out, "net.if.out[127.0.0.1,packets]", "", 26},
		{orv_net_if_out, "net.if.out[127.0.0.1,errors]", "", 7},
		{orv_net_if_out, "net.if.out[127.0.0.1,dropped]", "", 8},
		{orv_net_if_total, "net.if.total[127.0.0.1]", "", 3000},
		{orv_net_if_total, "net.if.total[127.0.0.1,packets]", "", 38},
		{orv_net_if_total, "net.if.total[127.0.0.1,errors]", "", 10},
		{orv_net_if_total, "net.if.total[127.0.0.1,dropped]", "", 17},
		// the second address of an interface finds it too; counters stay 64-bit
		{orv_net_if_in, "net.if.in[10.0.0.5]", "", 5000000000ULL},
		{orv_net_if_in, "net.if.in[\"Intel(R) \\\"Gigabit\\\" \\ Caf\xc3\xa9\"]", "", 5000000000ULL},
		{orv_net_if_in, "net.if.in[loopback pseudo-interface 1]", "Cannot obtain network interface information.", 0},
		{orv_net_if_in, "net.if.in[127.0.0.2]", "Cannot obtain network interface information.", 0},
		{orv_net_if_in, "net.if.in[127.0.0.1,octets]", "Invalid second parameter.", 0},
		{orv_net_if_out, "net.if.out[127.0.0.1,bogus]", "Invalid second parameter.", 0},
		{orv_net_if_total, "net.if.total[127.0.0.1,bogus]", "Invalid second parameter.", 0},
		// the interface is looked for before the mode is read
		{orv_net_if_in, "net.if.in[no such interface,bogus]", "Cannot obtain network interface information.", 0},
		{orv_net_if_out, "net.if.out[127.0.0.2,bogus]", "Cannot obtain network interface information.", 0},
		{orv_net_if_total, "net.if.total[no such interface,bogus]", "Cannot obtain network interface information.",
				0},
		{orv_net_if_out, "net.if.out[,bogus]", "Invalid first parameter.", 0},
		{orv_net_if_out, "net.if.out[]", "Invalid first parameter.", 0},
		{orv_net_if_total, "net.if.total[a,b,c]", "Too many parameters.", 0},
	};

	// An empty message stands for success. The totals are in plus out: 12 + 26 = 38 packets, 3 + 7
	// = 10 errors, 9 + 8 = 17 dropped.
	for (const auto& c : cases)
	{
		item_outcome out = run_item(c.handler, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (out.ok())
		{
			EXPECT_EQ(c.value, out.result.uint_value) << c.key;
		}
	}
}

TEST_F(netif_items, unreadable_rows_and_tables)
{
	fakes.iphelper.unreadable_rows = {1};
	EXPECT_EQ("Cannot obtain network interface information.", run_item(orv_net_if_in, "net.if.in[127.0.0.1]").message());
	EXPECT_TRUE(run_item(orv_net_if_in, "net.if.in[10.0.0.5]").ok());

	// The bad row is cleared first so that the address table is the only failure. Even a lookup by
	// name, for an interface that has no address, is expected to fail without that table.
	fakes.iphelper.unreadable_rows.clear();
	fakes.iphelper.fail_addresses = true;
	EXPECT_EQ("Cannot obtain network interface information.", run_item(orv_net_if_in, "net.if.in[odd]").message());
	EXPECT_EQ("Cannot obtain IP address information: The fake refused.",
			run_item(orv_net_if_list, "net.if.list").message());

	// The address table works again, which leaves the interface table as the sole cause. The three
	// handlers word this failure differently, and only the list and the discovery add the system's
	// own text.
	fakes.iphelper.fail_addresses = false;
	fakes.iphelper.fail_interfaces = true;
	EXPECT_EQ("Cannot obtain network interface information.", run_item(orv_net_if_in, "net.if.in[odd]").message());
	EXPECT_EQ("Cannot obtain network interface information: The fake refused.",
			run_item(orv_net_if_list, "net.if.list").message());
	EXPECT_EQ("Cannot obtain system information: The fake refused.",
			run_item(orv_net_if_discovery, "net.if.discovery").message());
}

TEST_F(netif_items, discovery_escapes_names)
{
	// A row that cannot be read is left out of the discovery, which still succeeds with the other
	// two.
	fakes.iphelper.unreadable_rows = {9};
	item_outcome out = run_item(orv_net_if_discovery, "net.if.discovery");
	ASSERT_TRUE(out.ok()) << out.message();
	EXPECT_EQ("{\"data\":[{\"{#IFNAME}\":\"Loopback Pseudo-Interface 1\"},"
			  "{\"{#IFNAME}\":\"Intel(R) \\\"Gigabit\\\" \\\\ Caf\xc3\xa9\"}]}",
			out.result.str_value);
}

TEST_F(netif_items, list_lines)
{
	item_outcome out = run_item(orv_net_if_list, "net.if.list");
	ASSERT_TRUE(out.ok()) << out.message();
	// Type, status and address are padded to fixed widths so that the names line up. The dash for
	// a missing address is not padded, so that name follows it directly.
	EXPECT_EQ("Software Loopback         enabled  127.0.0.1       Loopback Pseudo-Interface 1\n"
			  "Ethernet                  disabled 192.168.1.5     Intel(R) \"Gigabit\" \\ Caf\xc3\xa9\n"
			  "unknown                   unknown  - odd\n",
			out.result.text_value);

	// No interfaces at all is a success with an empty text. The RESULT_TEXT flag is checked too,
	// because an empty string alone would look the same as a text that was never set.
	fakes.iphelper.rows.clear();
	out = run_item(orv_net_if_list, "net.if.list");
	ASSERT_TRUE(out.ok());
	EXPECT_EQ("", out.result.text_value);
	EXPECT_NE(0U, out.result.present & RESULT_TEXT);
}

TEST_F(netif_items, tcp_listen)
{
	// The valid ports run from 0 to 65535, both ends included. A missing, empty, negative or
	// larger port gives the same message.
	struct
	{
		const char* key;
		const char* message;
		uint64_t value;
	} const cases[] = {
		{"net.tcp.listen[10050]", "", 1},
		{"net.tcp.listen[80]", "", 0},  // connected, not listening
		{"net.tcp.listen[0]", "", 1},
		{"net.tcp.listen[65535]", "", 0},
		{"net.tcp.listen[65536]", "Invalid first parameter.", 0},
		{"net.tcp.listen[]", "Invalid first parameter.", 0},
		{"net.tcp.listen", "Invalid first parameter.", 0},
		{"net.tcp.listen[-1]", "Invalid first parameter.", 0},
		{"net.tcp.listen[80,1]", "Too many parameters.", 0},
	};

	for (const auto& c : cases)
	{
		item_outcome out = run_item(orv_net_tcp_listen, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (out.ok())
		{
			EXPECT_EQ(c.value, out.result.uint_value) << c.key;
		}
	}

	// Set after the loop, since the flag would make the lookups above fail as well.
	fakes.iphelper.fail_tcp = true;
	EXPECT_EQ("Cannot obtain system information: The fake refused.",
			run_item(orv_net_tcp_listen, "net.tcp.listen[80]").message());
}

}  // namespace
