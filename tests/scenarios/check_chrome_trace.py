"""Checks a timeline written by `ambrix-sim run --trace-format chrome`: it loads as JSON, every event
sits on a named track of a named process, the spans of one thread nest (a thread is in one wait at a
time, and a dock operation holds the waits it made), and the scenario's dock operation and waits are
there. Usage: check_chrome_trace.py SIM SCENARIO OUT.json"""
import json
import subprocess
import sys

sim, scenario, out = sys.argv[1:4]
subprocess.run([sim, "run", "--quiet", "--trace", out, "--trace-format", "chrome", scenario], check=True)
with open(out, encoding="utf-8") as f:
    events = json.load(f)["traceEvents"]

processes = {e["pid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "process_name"}
threads = {(e["pid"], e["tid"]) for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
failures = []
for e in events:
    if e["ph"] in ("i", "X"):
        if e["pid"] not in processes:
            failures.append(f"event on an unnamed process: {e}")
        elif e["pid"] != 0 and (e["pid"], e["tid"]) not in threads:
            failures.append(f"event on an unnamed thread: {e}")

spans = {}
for e in events:
    if e["ph"] == "X":
        spans.setdefault((e["pid"], e["tid"]), []).append((e["ts"], e["ts"] + e["dur"], e["name"]))
for track, track_spans in spans.items():
    stack = []
    for begin, end, name in sorted(track_spans, key=lambda s: (s[0], -s[1])):
        while stack and stack[-1][1] <= begin and not (stack[-1][0] == stack[-1][1] == begin):
            stack.pop()
        if stack and end > stack[-1][1]:
            failures.append(f"{processes.get(track[0])} t{track[1]}: {name} [{begin}, {end}] overlaps "
                            f"{stack[-1][2]} [{stack[-1][0]}, {stack[-1][1]}]")
        stack.append((begin, end, name))

service = [pid for pid, name in processes.items() if name.endswith(" QXESRV3.exe")]
dock = [e for e in events if e["ph"] == "X" and e.get("cat") == "dock" and e["pid"] in service and e["dur"] > 0]
if not dock:
    failures.append("no dock operation of the dock service")
inside = [e for e in events if e["ph"] == "X" and e.get("cat") in ("wait", "send") and dock
          and any(d["tid"] == e["tid"] and d["ts"] <= e["ts"] and e["ts"] + e["dur"] <= d["ts"] + d["dur"] for d in dock)]
if not inside:
    failures.append("no wait inside the dock operation")
if not any(e["ph"] == "X" and e.get("cat") == "send" for e in events):
    failures.append("no SendMessage span")
if failures:
    print("\n".join(failures[:20]))
    sys.exit(1)
print(f"{len(events)} events on {len(threads)} threads of {len(processes)} processes: the timeline holds")
