// The one text form of a caught error for the console and the response area: its message when
// it has one, else the thrown value itself (the shell's bridge rejects with plain strings).
export function error_text(error) {
  return typeof error?.message === 'string' ? error.message : String(error);
}
