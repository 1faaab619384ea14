"""Reads the Mac workflow with a YAML parser and checks what it runs: on a
push and a pull request, an arm64 macOS 14 runner, `make test`, `make smoke`
and the release's dry run, in that order."""
import sys

import yaml

path = sys.argv[1]
with open(path, encoding="utf-8") as file:
    workflow = yaml.safe_load(file)

faults = []
# YAML 1.1 reads a bare `on` as true.
triggers = workflow.get("on", workflow.get(True))
if not isinstance(triggers, dict) or not {"push", "pull_request"} <= set(triggers):
    faults.append(f"runs on {triggers!r}, not on a push and a pull request")
jobs = workflow.get("jobs") or {}
if len(jobs) != 1:
    faults.append(f"{len(jobs)} jobs, not one")
for name, job in jobs.items():
    if job.get("runs-on") != "macos-14":
        faults.append(f"job {name} runs on {job.get('runs-on')!r}, not macos-14 (arm64)")
    runs = [step["run"] for step in job.get("steps", []) if "run" in step]
    wanted = ["make test", "make smoke", "scripts/package-macos --dry-run"]
    found = [next((i for i, run in enumerate(runs) if w in run), None) for w in wanted]
    for w, i in zip(wanted, found):
        if i is None:
            faults.append(f"job {name} never runs {w!r}")
    if None not in found and found != sorted(found):
        faults.append(f"job {name} runs {wanted} out of order")
for fault in faults:
    print(f"{path}: {fault}")
sys.exit(1 if faults else 0)
