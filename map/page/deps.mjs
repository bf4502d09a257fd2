// Tells whether node_modules holds exactly the packages of package-lock.json,
// by the hidden lockfile npm writes into node_modules at each install.
//
//   node deps.mjs        exit 0 when they match; otherwise one line naming
//                        the command that installs them, and exit 1
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const INSTALL_COMMAND = "bash scripts/install-deps.sh build";
const here = dirname(fileURLToPath(import.meta.url));

// Returns null when the installed packages match the lockfile, otherwise
// what is wrong, in a few words.
export function checkInstalled() {
  let wanted;
  try {
    wanted = JSON.parse(readFileSync(join(here, "package-lock.json"), "utf8")).packages;
  } catch {
    return "map/page/package-lock.json cannot be read";
  }
  let installed;
  try {
    installed = JSON.parse(readFileSync(join(here, "node_modules", ".package-lock.json"), "utf8")).packages;
  } catch {
    return "its npm packages are not installed (map/page/node_modules)";
  }
  for (const [path, pkg] of Object.entries(wanted)) {
    if (path === "" || pkg.optional) continue; // the project itself; another platform's binaries
    const have = installed[path];
    if (!have || have.version !== pkg.version) return "map/page/node_modules does not match package-lock.json (" + path.replace(/^node_modules\//, "") + ")";
  }
  return null;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const problem = checkInstalled();
  if (problem) {
    console.error("The map page cannot be built: " + problem + "; run: " + INSTALL_COMMAND);
    process.exit(1);
  }
}
