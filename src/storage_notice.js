// The one place where the window tells about a file it could not read or write: a box at the foot
// of the request area (`#storage_notice`), shown while a problem stands, whatever tab is open or
// none. Each kind of problem has a topic ('save', 'leave', 'exit', 'tabs', 'restore'); a newer
// notice of a topic replaces the older one, and the step that succeeds again clears its topic.
import { error_text } from './errors.js';

// The notices live in the element itself, one row per topic (its `topic` attribute), like the
// rest of the page's state.
function notice_area() {
  return document.getElementById('storage_notice');
}

function row_of(area, topic) {
  return [...area.children].find((row) => row.getAttribute('topic') === topic);
}

export function show_notice(topic, text) {
  const area = notice_area();
  if (!area) return;
  let row = row_of(area, topic);
  if (!row) {
    row = document.createElement('div');
    row.setAttribute('topic', topic);
    area.append(row);
  }
  row.textContent = text; // file names and error texts are shown as text, never as markup
  area.hidden = false;
}

export function clear_notice(topic) {
  const area = notice_area();
  const row = area && row_of(area, topic);
  if (!row) return;
  row.remove();
  area.hidden = area.children.length === 0;
}

export function notice_text(topic) {
  const area = notice_area();
  return (area && row_of(area, topic)?.textContent) ?? undefined;
}

// The file service's failure texts, told the way a user would say them. A text this table does
// not know is given as it stands, after a plain lead-in.
const causes = [
  [/No space left on device/i, 'the disk is full'],
  [/Disk quota exceeded/i, 'the disk quota is used up'],
  [/Read-only file system/i, 'the disk is read-only'],
  [/Permission denied|Operation not permitted/i, 'the program is not allowed to change it (read-only folder or file)'],
  [/forbidden path/i, 'it is a link, or lies outside the program\'s folder, and the program never reads or writes through one'],
  [/Is a directory|EISDIR/i, 'it is a folder, not a file'],
  [/not a regular file/i, 'it is not a regular file'],
  [/larger than/i, 'it is too large to be read'],
  [/Input\/output error/i, 'the disk could not be read or written (input/output error)'],
];

export function problem_in_words(error) {
  const text = error_text(error);
  for (const [pattern, words] of causes) {
    if (pattern.test(text)) return words;
  }
  return `the file service answered: ${text}`;
}
