# A debugger's view of the simulated machine. Simulated threads are fibers on the driver's host
# thread, so `info threads` shows one thread; this lists the simulated ones.
#
#   (gdb) source tools/gdb/ambrix.py
#   (gdb) ambrix-threads
#   (gdb) ambrix-backtraces [DEPTH]
#
# prints, for every machine alive in the program, each live thread with its process, its state,
# what it waits on and how much of its stack it used when it last gave the baton away, and the
# backtrace of each parked one.
import gdb


class AmbrixThreads(gdb.Command):
    """List the simulated threads of every live machine: state, wait and stack use."""

    def __init__(self):
        super().__init__("ambrix-threads", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        text = gdb.parse_and_eval("ambrix_debug_threads()").string()
        gdb.write(text if text else "no machine is alive\n")


AmbrixThreads()


class AmbrixBacktraces(gdb.Command):
    """Backtrace of every parked simulated thread (x86-64): ambrix-backtraces [DEPTH]."""

    def __init__(self):
        super().__init__("ambrix-backtraces", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        parked = gdb.parse_and_eval("ambrix_debug_parked()").string().split("\n")
        gdb.execute("frame 0", to_string=True)
        saved = {name: int(gdb.parse_and_eval("(unsigned long)$" + name)) for name in ("pc", "sp", "rbp")}
        try:
            for line in parked:
                if not line:
                    continue
                thread, frame = line.split()
                frame = int(frame, 16)
                # The switch's frame: the caller's frame pointer, then the return address.
                caller_rbp = int(gdb.parse_and_eval("*(unsigned long*)%d" % frame))
                caller_pc = int(gdb.parse_and_eval("*(unsigned long*)%d" % (frame + 8)))
                gdb.execute("set $rbp = %d" % caller_rbp)
                gdb.execute("set $sp = %d" % (frame + 16))
                gdb.execute("set $pc = %d" % caller_pc)
                gdb.write("thread t%s:\n" % thread)
                gdb.execute("bt %s" % (argument or "20"))
        finally:
            gdb.execute("frame 0", to_string=True)
            for name, value in saved.items():
                gdb.execute("set $%s = %d" % (name, value))


AmbrixBacktraces()
