// Writes Godot main packs (.pck, pack format 3) and the global class cache
// that `class_name` scripts need when loaded from one.
//
// Layout, as the engine reads it (all integers little-endian):
//   header   "GDPC", u32 pack format 3, u32 engine major, minor, patch,
//            u32 flags, u64 files base, u64 directory offset, zeros up to the
//            files base (the header's 104 bytes padded to 16)
//   files    each file's bytes, each padded to 16
//   directory u32 file count; per file: u32 path length (padded to 4), the
//            path without "res://" (zero-padded), u64 offset from the files
//            base, u64 size, 16-byte MD5 of the contents, u32 flags (0)
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const PACK_FORMAT_VERSION = 3;
const ENGINE_VERSION = [4, 6, 0];
// File offsets count from the files base, not from the start of the pack.
const PACK_RELATIVE_FILE_BASE = 2;
const HEADER_SIZE = 104;

const padTo = (size, alignment) => Math.ceil(size / alignment) * alignment;

export const CLASS_CACHE_PATH = "res://.godot/global_script_class_cache.cfg";

/** The bytes of a pack holding `files`: [{ path: "res://...", data: Buffer|string }]. */
export function writePack(files) {
  const filesBase = padTo(HEADER_SIZE, 16);
  const entries = [];
  let offset = 0;
  for (const file of files) {
    if (!file.path.startsWith("res://")) throw new Error(`pack path ${file.path} is not under res://`);
    const data = Buffer.isBuffer(file.data) ? file.data : Buffer.from(file.data, "utf8");
    entries.push({ path: file.path.slice("res://".length), data, offset });
    offset = padTo(offset + data.length, 16);
  }

  const header = Buffer.alloc(filesBase);
  header.write("GDPC", 0, "latin1");
  header.writeUInt32LE(PACK_FORMAT_VERSION, 4);
  ENGINE_VERSION.forEach((part, index) => header.writeUInt32LE(part, 8 + 4 * index));
  header.writeUInt32LE(PACK_RELATIVE_FILE_BASE, 20);
  header.writeBigUInt64LE(BigInt(filesBase), 24);
  header.writeBigUInt64LE(BigInt(filesBase + offset), 32);

  const chunks = [header];
  for (const entry of entries) {
    chunks.push(entry.data, Buffer.alloc(padTo(entry.data.length, 16) - entry.data.length));
  }
  const count = Buffer.alloc(4);
  count.writeUInt32LE(entries.length);
  chunks.push(count);
  for (const entry of entries) {
    const name = Buffer.from(entry.path, "utf8");
    const nameSize = padTo(name.length, 4);
    const record = Buffer.alloc(4 + nameSize + 8 + 8 + 16 + 4);
    record.writeUInt32LE(nameSize, 0);
    name.copy(record, 4);
    record.writeBigUInt64LE(BigInt(entry.offset), 4 + nameSize);
    record.writeBigUInt64LE(BigInt(entry.data.length), 12 + nameSize);
    crypto
      .createHash("md5")
      .update(entry.data)
      .digest()
      .copy(record, 20 + nameSize);
    chunks.push(record);
  }
  return Buffer.concat(chunks);
}

// What the engine's class cache records of a script, read from its header:
// the annotations, `class_name` and `extends` before its first other statement.
export function describeScript(source) {
  const script = {
    className: undefined,
    extendsName: undefined,
    extendsPath: undefined,
    isTool: false,
    isAbstract: false,
  };
  let rest = source;
  for (;;) {
    const blank = /^(?:\s|;|#[^\n]*)+/.exec(rest);
    if (blank) rest = rest.slice(blank[0].length);
    let match;
    if ((match = /^@(tool|icon|static_unload)\b(?:\s*\([^)]*\))?/.exec(rest))) {
      if (match[1] === "tool") script.isTool = true;
    } else if ((match = /^@abstract\b(?=(?:\s|#[^\n]*)*(?:@|class_name\b|extends\b))/.exec(rest))) {
      // On the script, not on the function that may follow.
      script.isAbstract = true;
    } else if ((match = /^class_name\s+([A-Za-z_]\w*)/.exec(rest))) {
      script.className = match[1];
    } else if ((match = /^extends\s+(?:"([^"]*)"|'([^']*)'|([A-Za-z_][\w.]*))/.exec(rest))) {
      script.extendsPath = match[1] ?? match[2];
      script.extendsName = match[3];
    } else {
      return script;
    }
    rest = rest.slice(match[0].length);
  }
}

/**
 * The text of res://.godot/global_script_class_cache.cfg for the GDScript
 * files among `files`, in the engine's own ConfigFile form.
 */
export function classCache(files) {
  const scripts = new Map();
  for (const file of files) {
    if (file.path.endsWith(".gd")) scripts.set(file.path, describeScript(String(file.data)));
  }
  // A base given by path is recorded as that script's class name, or as its
  // own base when it has none.
  const baseOf = (scriptPath, seen = new Set()) => {
    const script = scripts.get(scriptPath);
    if (!script || seen.has(scriptPath)) return "RefCounted";
    seen.add(scriptPath);
    if (script.extendsName) return script.extendsName;
    if (!script.extendsPath) return "RefCounted";
    const target = script.extendsPath.startsWith("res://")
      ? script.extendsPath
      : "res://" + path.posix.join(path.posix.dirname(scriptPath.slice(6)), script.extendsPath);
    const parent = scripts.get(target);
    return parent?.className ?? baseOf(target, seen);
  };
  const records = [];
  for (const [scriptPath, script] of scripts) {
    if (!script.className) continue;
    records.push(
      [
        "{",
        `"base": &${JSON.stringify(baseOf(scriptPath))},`,
        `"class": &${JSON.stringify(script.className)},`,
        `"icon": "",`,
        `"is_abstract": ${script.isAbstract},`,
        `"is_tool": ${script.isTool},`,
        `"language": &"GDScript",`,
        `"path": ${JSON.stringify(scriptPath)}`,
        "}",
      ].join("\n"),
    );
  }
  return `list=[${records.join(", ")}]\n`;
}

/** The files of a project folder as res:// paths, leaving out hidden files and folders (.godot, .git, ...). */
export function projectFiles(projectDir) {
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      if (entry.name.startsWith(".")) continue;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) files.push({ path: resPath(projectDir, full), data: fs.readFileSync(full) });
    }
  };
  walk(projectDir);
  return files;
}

/** The res:// path of `file` in a project rooted at `projectDir`. */
export function resPath(projectDir, file) {
  const relative = path.relative(path.resolve(projectDir), path.resolve(file));
  if (relative.startsWith("..") || path.isAbsolute(relative)) {
    throw new Error(`${file} is outside the project folder ${projectDir}`);
  }
  return "res://" + relative.split(path.sep).join("/");
}

/**
 * project.godot's text with `scene` as its main scene: the release engine
 * refuses a scene path on the command line.
 */
export function withMainScene(projectGodot, scene) {
  const setting = `run/main_scene=${JSON.stringify(scene)}`;
  const lines = projectGodot.split(/\r?\n/);
  let section = "";
  let applicationEnd = -1;
  for (let index = 0; index < lines.length; index++) {
    const header = /^\s*\[([^\]]*)\]/.exec(lines[index]);
    if (header) section = header[1];
    else if (section === "application" && /^\s*run\/main_scene\s*=/.test(lines[index])) {
      lines[index] = setting;
      return lines.join("\n");
    }
    if (section === "application") applicationEnd = index + 1;
  }
  if (applicationEnd < 0) return `${lines.join("\n")}\n[application]\n\n${setting}\n`;
  lines.splice(applicationEnd, 0, setting);
  return lines.join("\n");
}

/** A pack of `files` with their class cache added (replacing any given one). */
export function packWithClassCache(files) {
  const kept = files.filter((file) => file.path !== CLASS_CACHE_PATH);
  return writePack([...kept, { path: CLASS_CACHE_PATH, data: classCache(kept) }]);
}
