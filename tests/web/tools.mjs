// Whether a tool the tests need is here: it starts and ends well when asked
// for its version (or as `args` says).
import { execFileSync } from "node:child_process";

export function runs(program, args = ["--version"]) {
    try {
        execFileSync(program, args, { stdio: "ignore" });
        return true;
    } catch {
        return false;
    }
}
