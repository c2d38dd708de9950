// The one stylesheet both pages share.
import "./tokens.css";
import "./layout.css";
import "./views.css";
import "./player.css";
import "./mini.css";
