#!/usr/bin/env node
// Fetches the pinned Godot engine into the cache when it is missing, and
// checks it; prints where it is. Exit code 0, 77 when it is not cached and
// npm cannot reach the registry, 1 when it fails its checksum.
import { exitWith } from "./cli.mjs";
import { loadEngine } from "./engine.mjs";

await exitWith(async () => {
  const { dir } = loadEngine();
  process.stdout.write(`the Godot engine is in ${dir}\n`);
  return 0;
});
