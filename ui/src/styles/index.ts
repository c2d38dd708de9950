// The stylesheets both pages share. Each view of the main page brings its own, beside it; the
// build puts them all in the one stylesheet.
import "./tokens.css";
import "./layout.css";
import "./views.css";
import "./mini.css";
