#include "../testutil/run_item.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

#include <cmath>

namespace
{

constexpr uint64_t GiB = 1024ULL * 1024 * 1024;

struct memory_case
{
	const char* key;
	orv_metric_handler handler;
	const char* message;  // "" for success
	uint64_t uint_value;
	double dbl_value;  // checked when the result is a double
};

class memory_items : public testing::Test
{
protected:
	winsys_fakes fakes;

	void SetUp() override { fakes.memory.fixture = {8 * GiB, 2 * GiB, 12 * GiB, 5 * GiB}; }

	void check(const memory_case& c)
	{
		item_outcome out = run_item(c.handler, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (!out.ok())
			return;
		if ((out.result.present & RESULT_DOUBLE) != 0)
			EXPECT_DOUBLE_EQ(c.dbl_value, out.result.dbl_value) << c.key;
		else
			EXPECT_EQ(c.uint_value, out.result.uint_value) << c.key;
	}
};

TEST_F(memory_items, modes_and_parameter_checks)
{
	const memory_case cases[] = {
		{"vm.memory.size", orv_vm_memory_size, "", 8 * GiB, 0},
		{"vm.memory.size[total]", orv_vm_memory_size, "", 8 * GiB, 0},
		{"vm.memory.size[free]", orv_vm_memory_size, "", 2 * GiB, 0},
		{"vm.memory.size[available]", orv_vm_memory_size, "", 2 * GiB, 0},
		{"vm.memory.size[used]", orv_vm_memory_size, "", 6 * GiB, 0},
		{"vm.memory.size[pused]", orv_vm_memory_size, "", 0, 75.0},
		{"vm.memory.size[pavailable]", orv_vm_memory_size, "", 0, 25.0},
		{"vm.memory.size[cached]", orv_vm_memory_size, "", 100 * 4096, 0},
		{"vm.memory.size[shared]", orv_vm_memory_size, "Invalid first parameter.", 0, 0},
		{"vm.memory.size[,]", orv_vm_memory_size, "Too many parameters.", 0, 0},
		{"vm.vmemory.size", orv_vm_vmemory_size, "", 12 * GiB, 0},
		{"vm.vmemory.size[used]", orv_vm_vmemory_size, "", 7 * GiB, 0},
		{"vm.vmemory.size[available]", orv_vm_vmemory_size, "", 5 * GiB, 0},
		{"vm.vmemory.size[pavailable]", orv_vm_vmemory_size, "", 0, 5.0 / 12 * 100},
		{"vm.vmemory.size[pused]", orv_vm_vmemory_size, "", 0, 7.0 / 12 * 100},
		{"vm.vmemory.size[free]", orv_vm_vmemory_size, "Invalid first parameter.", 0, 0},
		{"vm.vmemory.size[a,b]", orv_vm_vmemory_size, "Too many parameters.", 0, 0},
		// swap is the page file beyond physical memory: 4 GiB, of which 3 GiB free
		{"system.swap.size", orv_system_swap_size, "", 4 * GiB, 0},
		{"system.swap.size[all,total]", orv_system_swap_size, "", 4 * GiB, 0},
		{"system.swap.size[,free]", orv_system_swap_size, "", 3 * GiB, 0},
		{"system.swap.size[,used]", orv_system_swap_size, "", 1 * GiB, 0},
		{"system.swap.size[,pfree]", orv_system_swap_size, "", 0, 75.0},
		{"system.swap.size[c:]", orv_system_swap_size, "Invalid first parameter.", 0, 0},
		{"system.swap.size[,pused]", orv_system_swap_size, "Invalid second parameter.", 0, 0},
		{"system.swap.size[,,]", orv_system_swap_size, "Too many parameters.", 0, 0},
	};

	for (const memory_case& c : cases)
		check(c);
}

TEST_F(memory_items, swap_free_never_exceeds_total)
{
	// More page file available than its size beyond physical memory.
	fakes.memory.fixture = {8 * GiB, 1 * GiB, 9 * GiB, 7 * GiB};
	check({"system.swap.size[,total]", orv_system_swap_size, "", 1 * GiB, 0});
	check({"system.swap.size[,free]", orv_system_swap_size, "", 1 * GiB, 0});
	check({"system.swap.size[,used]", orv_system_swap_size, "", 0, 0});
}

// A host without a page file, or a status of zeros, never gives NaN or
// infinity: each percentage fails with a message instead.
TEST_F(memory_items, percentages_of_a_zero_total_fail)
{
	fakes.memory.fixture = {0, 0, 0, 0};
	const memory_case cases[] = {
		{"vm.memory.size[pused]", orv_vm_memory_size, "Invalid first parameter.", 0, 0},
		{"vm.memory.size[pavailable]", orv_vm_memory_size, "Invalid first parameter.", 0, 0},
		{"vm.vmemory.size[pavailable]", orv_vm_vmemory_size, "Cannot calculate percentage because total is zero.",
				0, 0},
		{"vm.vmemory.size[pused]", orv_vm_vmemory_size, "Cannot calculate percentage because total is zero.", 0,
				0},
		{"system.swap.size[,pfree]", orv_system_swap_size, "Cannot calculate percentage because total is zero.",
				0, 0},
		{"system.swap.size[,free]", orv_system_swap_size, "", 0, 0},
	};

	for (const memory_case& c : cases)
		check(c);

	// Physical memory but no page file beyond it.
	fakes.memory.fixture = {8 * GiB, 2 * GiB, 8 * GiB, 2 * GiB};
	check({"system.swap.size[,pfree]", orv_system_swap_size, "Cannot calculate percentage because total is zero.",
			0, 0});
}

TEST_F(memory_items, cached_does_not_need_the_memory_status)
{
	fakes.memory.fail_status = true;
	check({"vm.memory.size[cached]", orv_vm_memory_size, "", 100 * 4096, 0});
	check({"vm.memory.size", orv_vm_memory_size, "Cannot obtain system information.", 0, 0});

	fakes.memory.no_performance = true;
	check({"vm.memory.size[cached]", orv_vm_memory_size, "Cannot obtain system information.", 0, 0});
}

}  // namespace
