// One page for two audiences: the musicians' phones load only the monitor's code, the
// engineer's view only its own.
import { isMonitorPath } from './lib/pages';
import './app.css';

if (isMonitorPath(location.pathname)) void import('./monitor/start');
else void import('./mixer_start');
