// Bodies made of one line with no line break, for the long-line checks and the bench.

const base64_digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

// `length` base64 digits in a fixed scattered order: one token, no break opportunity in it.
export function base64_line(length) {
  const chunks = [];
  for (let at = 0; at < length; at += 4096) {
    let chunk = '';
    for (let i = at; i < Math.min(length, at + 4096); i++) chunk += base64_digits[(i * 7919 + (i >> 6)) % 64];
    chunks.push(chunk);
  }
  return chunks.join('');
}

// One line of words, exactly `length` long; each `extra` makes it one shorter.
export function words_line(length, extra = 0) {
  const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit ';
  return words.repeat(Math.ceil(length / words.length)).slice(0, length - extra);
}
