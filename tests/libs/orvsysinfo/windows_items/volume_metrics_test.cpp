/*
 * Checks the filesystem size and discovery items against fake volumes. Sizes are looked up by the
 * path given in the key, and discovery combines a list of roots with separate tables of filesystem
 * names and drive types. One test puts a blocking volume in the shared system table to check the
 * timeout, and has to undo that before it ends.
 */
#include "../testutil/gate.h"
#include "../testutil/run_item.h"
#include "../sysinfo_fixture.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

namespace
{

class volume_items : public empty_table
{
protected:
	winsys_fakes fakes;

	void SetUp() override
	{
		// This override hides the base version, so the base fixture's setup has to be called by
		// hand.
		empty_table::SetUp();
		// Total and free: used is 1000 - 250 = 750, and the percentages are 25 free and 75 used.
		fakes.volumes.spaces["C:"] = {1000, 250};
		fakes.volumes.spaces["D:\\empty"] = {0, 0};
	}
};

TEST_F(volume_items, size_modes_and_checks)
{
	struct
	{
		const char* key;
		const char* message;
		uint64_t uint_value;
		double dbl_value;
	} const cases[] = {
		{"vfs.fs.size[C:]", "", 1000, 0},
		{"vfs.fs.size[C:,total]", "", 1000, 0},
		{"vfs.fs.size[C:,free]", "", 250, 0},
		{"vfs.fs.size[C:,used]", "", 750, 0},
		{"vfs.fs.size[C:,pfree]", "", 0, 25.0},
		{"vfs.fs.size[C:,pused]", "", 0, 75.0},
		{"vfs.fs.size[C:,percent]", "Invalid second parameter.", 0, 0},
		{"vfs.fs.size[]", "Invalid first parameter.", 0, 0},
		{"vfs.fs.size", "Invalid first parameter.", 0, 0},
		{"vfs.fs.size[C:,free,x]", "Too many parameters.", 0, 0},
		{"vfs.fs.size[Q:]", "Cannot obtain filesystem information.", 0, 0},
		// An empty volume has no percentages rather than NaN.
		{"vfs.fs.size[D:\\empty,pfree]", "Cannot calculate percentage because total is zero.", 0, 0},
		{"vfs.fs.size[D:\\empty,pused]", "Cannot calculate percentage because total is zero.", 0, 0},
	};

	for (const auto& c : cases)
	{
		item_outcome out = run_item(orv_vfs_fs_size, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (!out.ok())
			continue;
		// The type of the result selects the column. A percentage that came back as an integer
		// would be compared with the 0 in the other column and fail.
		if ((out.result.present & RESULT_DOUBLE) != 0)
			EXPECT_DOUBLE_EQ(c.dbl_value, out.result.dbl_value) << c.key;
		else
			EXPECT_EQ(c.uint_value, out.result.uint_value) << c.key;
	}
}

// Blocks its caller until the test opens the gate. The FAIL comes only after the item has already
// timed out.
class hanging_volume : public fake_volumes
{
public:
	gate held;

	int space(const std::string&, orv_volume_space&) override
	{
		held.wait_open();
		return FAIL;
	}
};

TEST_F(volume_items, a_hanging_volume_gives_a_timeout)
{
	hanging_volume hanging;
	orv_winsys().volumes = &hanging;
	orv_metric_settings().timeout = 1;

	item_outcome out = run_item(orv_vfs_fs_size, "vfs.fs.size[C:]");
	EXPECT_EQ("Timeout while waiting for data.", out.message());

	// The blocked call is still using an object on this test's stack. It has to be let go, and
	// seen to leave, before that object is destroyed.
	hanging.held.open();
	EXPECT_TRUE(hanging.held.wait_left(std::chrono::seconds(30)));
	// The shared table would otherwise keep pointing at a local object after the test returns.
	orv_winsys().volumes = &fakes.volumes;
}

TEST_F(volume_items, discovery_lists_every_root_with_escaped_names)
{
	// Roots that differ only in case are separate entries. "C:\" loses its trailing backslash in
	// the output, while "c:\" and the mounted folder keep theirs.
	fakes.volumes.roots = {"C:\\", "E:\\", "c:\\", "C:\\mnt\\\"q\"\xc3\xa9\\", "Z:\\"};
	fakes.volumes.fs_names = {{"C:\\", "NTFS"}, {"c:\\", "FAT32"}, {"C:\\mnt\\\"q\"\xc3\xa9\\", "NTFS"},
			{"Z:\\", "NFS"}};
	fakes.volumes.types = {{"C:\\", 3}, {"E:\\", 5}, {"c:\\", 2}, {"C:\\mnt\\\"q\"\xc3\xa9\\", 3}, {"Z:\\", 99}};

	item_outcome out = run_item(orv_vfs_fs_discovery, "vfs.fs.discovery");
	ASSERT_TRUE(out.ok()) << out.message();
	EXPECT_EQ("{\"data\":["
			  "{\"{#FSNAME}\":\"C:\",\"{#FSTYPE}\":\"NTFS\",\"{#FSDRIVETYPE}\":\"fixed\"},"
			  "{\"{#FSNAME}\":\"E:\",\"{#FSTYPE}\":\"UNKNOWN\",\"{#FSDRIVETYPE}\":\"cdrom\"},"
			  "{\"{#FSNAME}\":\"c:\\\\\",\"{#FSTYPE}\":\"FAT32\",\"{#FSDRIVETYPE}\":\"removable\"},"
			  "{\"{#FSNAME}\":\"C:\\\\mnt\\\\\\\"q\\\"\xc3\xa9\\\\\",\"{#FSTYPE}\":\"NTFS\",\"{#FSDRIVETYPE}\":\"fixed\"},"
			  "{\"{#FSNAME}\":\"Z:\",\"{#FSTYPE}\":\"NFS\",\"{#FSDRIVETYPE}\":\"unknown\"}"
			  "]}",
			out.result.str_value);
}

TEST_F(volume_items, discovery_failures)
{
	fakes.volumes.list_status = orv_drive_list_status::no_size;
	EXPECT_EQ("Cannot obtain necessary buffer size from system.",
			run_item(orv_vfs_fs_discovery, "vfs.fs.discovery").message());

	fakes.volumes.list_status = orv_drive_list_status::failed;
	EXPECT_EQ("Cannot obtain a list of filesystems.", run_item(orv_vfs_fs_discovery, "vfs.fs.discovery").message());

	// A list that was read but holds no roots is a success with an empty array, unlike the two
	// failures above.
	fakes.volumes.list_status = orv_drive_list_status::ok;
	EXPECT_EQ("{\"data\":[]}", run_item(orv_vfs_fs_discovery, "vfs.fs.discovery").result.str_value);
}

}  // namespace
