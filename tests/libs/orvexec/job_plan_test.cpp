// The start of a captured command against a fake of the system's job rules:
// a child starts in its parent's job unless it is created with the breakaway
// flag, which the parent's job must allow (else creation fails with access
// denied) or unless the job lets children out silently; Windows 7 refuses to
// assign a process that is in a job already, Windows 8 and later nest jobs.
#include "exec_job.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class fake_job_system : public exec_job_steps
{
public:
	fake_job_system(const exec_job_facts& agent_job, bool nested_jobs) : agent_job_(agent_job), nested_(nested_jobs)
	{
	}

	exec_job_facts facts() override { return agent_job_; }

	bool create(bool breakaway) override
	{
		created_ = false;

		if (breakaway && agent_job_.in_job && !agent_job_.breakaway_ok)
			return false;  // access denied

		child_in_agent_job_ = agent_job_.in_job && !agent_job_.silent_breakaway_ok && !breakaway;
		created_ = true;
		return true;
	}

	bool assign() override
	{
		if (!created_)
			ADD_FAILURE() << "assigned a process that was not created";

		if (child_in_agent_job_ && !nested_)
			return false;  // access denied

		in_own_job_ = true;
		return true;
	}

	bool in_own_job() const { return in_own_job_; }

private:
	exec_job_facts agent_job_;
	bool nested_;
	bool created_ = false;
	bool child_in_agent_job_ = false;
	bool in_own_job_ = false;
};

struct job_case
{
	const char* name;
	exec_job_facts agent_job;
	bool nested_jobs;  // Windows 8 and later
	exec_job_start expected;
};

class command_job : public ::testing::TestWithParam<job_case>
{
};

TEST_P(command_job, runs_the_command_whatever_job_the_agent_is_in)
{
	const job_case& c = GetParam();
	fake_job_system system(c.agent_job, c.nested_jobs);

	const exec_job_start started = exec_start_in_job(system);

	EXPECT_EQ(c.expected, started);
	EXPECT_EQ(exec_job_start::own_job == c.expected, system.in_own_job());
}

constexpr exec_job_facts no_job{false, false, false};
constexpr exec_job_facts closed_job{true, false, false};
constexpr exec_job_facts breakaway_job{true, true, false};
constexpr exec_job_facts silent_job{true, false, true};

const job_case job_cases[] = {
	{"no_job_windows7", no_job, false, exec_job_start::own_job},
	{"no_job_windows8", no_job, true, exec_job_start::own_job},
	{"breakaway_windows7", breakaway_job, false, exec_job_start::own_job},
	{"breakaway_windows8", breakaway_job, true, exec_job_start::own_job},
	{"silent_breakaway_windows7", silent_job, false, exec_job_start::own_job},
	{"closed_job_windows8", closed_job, true, exec_job_start::own_job},
	// Nothing lets the command out of the agent's job: it runs without one
	// of its own rather than not at all.
	{"closed_job_windows7", closed_job, false, exec_job_start::without_job},
};

INSTANTIATE_TEST_SUITE_P(cases, command_job, ::testing::ValuesIn(job_cases),
		[](const ::testing::TestParamInfo<job_case>& info) { return std::string(info.param.name); });

// Outside every job a refused assignment is a failure as it always was.
TEST(command_job_failure, outside_a_job_a_refused_assignment_fails)
{
	class refusing : public exec_job_steps
	{
	public:
		exec_job_facts facts() override { return {}; }
		bool create(bool breakaway) override { return !breakaway; }
		bool assign() override { return false; }
	} system;

	EXPECT_EQ(exec_job_start::assign_failed, exec_start_in_job(system));
}
}  // namespace
