// Entry point of the sender.
#include "orvcommon.h"
#include "sender_run.h"

int main(int argc, char** argv)
{
	orv_install_new_handler();

	orv_utf8_arguments arguments(argc, argv);

	return sender_main(arguments.argc(), arguments.argv());
}
