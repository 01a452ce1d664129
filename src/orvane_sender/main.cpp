// Entry point of the sender.
#include "orvcommon.h"
#include "sender_run.h"

int main(int argc, char** argv)
{
	orv_install_new_handler();

	return sender_main(argc, argv);
}
