# A debugger's view of the simulated machine. Simulated threads are fibers on the driver's host
# thread, so `info threads` shows one thread; this lists the simulated ones.
#
#   (gdb) source tools/gdb/ambrix.py
#   (gdb) ambrix-threads
#
# prints, for every machine alive in the program, each live thread with its process, its state,
# what it waits on and how much of its stack it used when it last gave the baton away.
import gdb


class AmbrixThreads(gdb.Command):
    """List the simulated threads of every live machine: state, wait and stack use."""

    def __init__(self):
        super().__init__("ambrix-threads", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        text = gdb.parse_and_eval("ambrix_debug_threads()").string()
        gdb.write(text if text else "no machine is alive\n")


AmbrixThreads()
