-- The queue's housekeeping runs every minute on the database's scheduler (pg_cron, offered by
-- the hosted service), so that unclaimed commands expire and old ones go away also while no
-- application publishes and nobody calls the remote API. The per-user call on those paths stays.
create extension if not exists pg_cron;
select cron.schedule('remote-housekeeping', '* * * * *', 'select public.remote_housekeeping()');
