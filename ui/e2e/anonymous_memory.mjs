// ui/e2e/anonymous_memory.mjs - a process's anonymous memory by the allocator that holds it, from
// /proc/<pid>/smaps, so that a growth can be told apart: WebKit's own allocator (bmalloc/libpas,
// which reserves its memory with MAP_NORESERVE), the C library's malloc (its main heap, its 64 MB
// arenas, also reserved so, and its large blocks), thread stacks (no huge pages), compiled
// JavaScript (writable and executable) and the libraries' own data (private pages of mapped
// files).
import { readFile } from "node:fs/promises";

export const kMemoryKinds = [
  "webkit_heap",
  "malloc_heap",
  "malloc_arenas",
  "malloc_blocks",
  "stacks",
  "jit",
  "libraries",
];

const kArenaBytes = 64n << 20n; // glibc's arena heaps: 64 MB, aligned to their size

// One entry per mapping: { start, end, name, perms, flags, anonymous (kB) }.
export function readMappings(text) {
  const mappings = [];
  let current = null;
  for (const line of text.split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head !== null) {
      const [start, end] = [BigInt(`0x${head[1]}`), BigInt(`0x${head[2]}`)];
      current = { start, end, perms: head[3], name: head[4], flags: [], anonymous: 0 };
      mappings.push(current);
    } else if (current !== null && line.startsWith("Anonymous:")) {
      current.anonymous = Number(/(\d+) kB/.exec(line)?.[1] ?? 0);
    } else if (current !== null && line.startsWith("VmFlags:")) {
      current.flags = line.slice("VmFlags:".length).trim().split(/\s+/);
    }
  }
  return mappings;
}

// The 64 MB regions of glibc's arenas: each starts with its used part, on a 64 MB boundary, and
// the rest up to the next boundary is reserved without access.
function arenaRegions(mappings) {
  const regions = new Set();
  mappings.forEach((m, i) => {
    const rest = mappings[i + 1];
    if (
      m.start % kArenaBytes === 0n &&
      m.flags.includes("nr") &&
      rest?.perms.startsWith("---") &&
      rest.start === m.end &&
      rest.end === m.start + kArenaBytes
    ) {
      regions.add(m.start);
    }
  });
  return regions;
}

// MB of anonymous memory per kind of `kMemoryKinds`, and `other`.
export function anonymousByKind(mappings) {
  const arenas = arenaRegions(mappings);
  const kinds = Object.fromEntries([...kMemoryKinds, "other"].map((kind) => [kind, 0]));
  for (const m of mappings) {
    if (m.anonymous === 0) continue;
    let kind;
    if (m.name === "[heap]") kind = "malloc_heap";
    else if (m.name !== "" && !m.name.startsWith("[")) kind = "libraries";
    else if (m.perms.includes("x")) kind = "jit";
    else if (m.name === "[stack]" || m.flags.includes("nh")) kind = "stacks";
    else if (m.flags.includes("nr"))
      kind = arenas.has(m.start - (m.start % kArenaBytes)) ? "malloc_arenas" : "webkit_heap";
    else if (m.flags.includes("ac")) kind = "malloc_blocks";
    else kind = "other";
    kinds[kind] += m.anonymous / 1024;
  }
  return kinds;
}

// The breakdown of `pid` now, or null once it ended.
export async function anonymousMemory(pid) {
  try {
    return anonymousByKind(readMappings(await readFile(`/proc/${pid}/smaps`, "utf8")));
  } catch {
    return null;
  }
}
