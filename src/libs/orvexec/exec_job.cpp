// The job of a captured command.
#include "exec_job.h"

exec_job_plan exec_plan_job(const exec_job_facts& facts)
{
	exec_job_plan plan;

	// Outside a job, or in one whose children are outside it anyway, the
	// command's job is simply assigned.
	if (!facts.in_job || facts.silent_breakaway_ok)
		return plan;

	if (facts.breakaway_ok)
		plan.breakaway = true;
	else
		plan.job_optional = true;

	return plan;
}

exec_job_start exec_start_in_job(exec_job_steps& steps)
{
	const exec_job_plan plan = exec_plan_job(steps.facts());

	if (!steps.create(plan.breakaway))
		return exec_job_start::create_failed;

	if (steps.assign())
		return exec_job_start::own_job;

	return plan.job_optional ? exec_job_start::without_job : exec_job_start::assign_failed;
}
