// Applies a unified diff of one file to that file's text, exactly: every hunk must find its
// context and removed lines at the line it names, or the whole patch is refused. No fuzz, no
// offset: the patched files are pinned, so a patch that does not fit means the pin moved.

// Text before the first "--- " line is the patch's description and is skipped.
function hunks_of(patch_text) {
  const lines = patch_text.split('\n');
  const hunks = [];
  let at = lines.findIndex((line) => line.startsWith('--- '));
  if (at < 0 || !lines[at + 1]?.startsWith('+++ ')) throw new Error('not a unified diff of one file');
  for (at += 2; at < lines.length; at++) {
    const head = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/.exec(lines[at]);
    if (!head) {
      if (lines[at] === '' && at === lines.length - 1) break;
      throw new Error(`line ${at + 1} of the patch is not a hunk header`);
    }
    const hunk = { old_start: Number(head[1]), old_lines: [], new_lines: [] };
    const old_count = head[2] === undefined ? 1 : Number(head[2]);
    const new_count = head[4] === undefined ? 1 : Number(head[4]);
    while (hunk.old_lines.length < old_count || hunk.new_lines.length < new_count) {
      const line = lines[++at];
      if (line === undefined) throw new Error('the patch ends inside a hunk');
      const kind = line[0] ?? ' ';
      const text = line.slice(1);
      if (kind === ' ' || kind === '-') hunk.old_lines.push(text);
      if (kind === ' ' || kind === '+') hunk.new_lines.push(text);
      if (!' -+'.includes(kind)) throw new Error(`line ${at + 1} of the patch is not part of a hunk`);
    }
    hunks.push(hunk);
  }
  if (!hunks.length) throw new Error('the patch has no hunks');
  return hunks;
}

export function apply_patch(text, patch_text) {
  const lines = text.split('\n');
  // Hunks are applied from the last up, so that the line numbers of the earlier ones hold.
  for (const hunk of hunks_of(patch_text).reverse()) {
    const start = hunk.old_start - 1;
    const found = lines.slice(start, start + hunk.old_lines.length);
    if (found.length !== hunk.old_lines.length || found.some((line, i) => line !== hunk.old_lines[i])) {
      throw new Error(`the hunk at line ${hunk.old_start} does not match the file`);
    }
    lines.splice(start, hunk.old_lines.length, ...hunk.new_lines);
  }
  return lines.join('\n');
}
