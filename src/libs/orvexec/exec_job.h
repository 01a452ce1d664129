// Private to orvexec: how a captured command's process gets a job of its
// own, apart from the system calls, so that the choice can be proven against
// a fake of the system's job rules.
//
// The rules: a child is created in its parent's job. Created with the
// breakaway flag it is outside it, which the parent's job must allow
// (otherwise creation fails with access denied); a job that allows silent
// breakaway puts no child in it at all. Windows 8 and later nest jobs, so a
// process in a job can be assigned to another one; Windows 7 and Server 2008
// R2 refuse that with access denied.
#ifndef ORV_EXEC_JOB_H
#define ORV_EXEC_JOB_H

// What is known of the job the agent runs in.
struct exec_job_facts
{
	bool in_job = false;
	bool breakaway_ok = false;         // children may be created outside it
	bool silent_breakaway_ok = false;  // children are outside it anyway
};

struct exec_job_plan
{
	// Create the child outside the agent's job.
	bool breakaway = false;
	// A refused assignment leaves the command running without a job of its
	// own instead of failing it; the command's own process is then killed
	// at the end in place of the job.
	bool job_optional = false;
};

exec_job_plan exec_plan_job(const exec_job_facts& facts);

// The system calls of the start, for exec_start_in_job().
class exec_job_steps
{
public:
	virtual ~exec_job_steps() = default;
	virtual exec_job_facts facts() = 0;
	// Creates the suspended process, out of the agent's job with breakaway.
	virtual bool create(bool breakaway) = 0;
	// Assigns the created process to the command's own job.
	virtual bool assign() = 0;
};

enum class exec_job_start
{
	own_job,        // created and in its own job
	without_job,    // created, but the system refused it a job of its own
	create_failed,
	assign_failed
};

exec_job_start exec_start_in_job(exec_job_steps& steps);

#endif
