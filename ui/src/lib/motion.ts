// The animation library as the page uses it: enter, exit and value transitions, with no gestures,
// layout animation or dragging. `motion` here is the library's lightweight component, animated by the
// features the page's root loads (main.tsx); the full component carries layout projection and drag
// besides, a third of the library the page never runs. The page imports the library from here only
// (a lint rule says so).
export { AnimatePresence, LazyMotion, domMin, m as motion, useIsPresent, type HTMLMotionProps } from "framer-motion";
