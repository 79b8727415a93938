/** Ctrl+F, Ctrl+K and Ctrl+` (or Cmd) belong to the page's shortcuts, not to the shell. */
export function isPageShortcut(event: KeyboardEvent): boolean {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return false;
  const key = event.key.toLowerCase();
  return key === 'f' || key === 'k' || key === '`' || event.code === 'Backquote';
}
