export function greet(page) {
  return `fixture ${page} page`;
}
