// A canvas's pixels are freed when it is collected, which may be long after its last use: a canvas
// of no size frees them at once.
export function release(c: HTMLCanvasElement) {
  c.width = 0;
  c.height = 0;
}
