// Stands in for the palette extractor ("node-vibrant/browser") where a test needs no staging:
// every image answers one colour at once.
export const Vibrant = {
  from: () => ({ getPalette: () => Promise.resolve({ Vibrant: { hex: "#123456" } }) }),
};
